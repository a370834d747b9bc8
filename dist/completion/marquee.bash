# bash completion for marquee(1)

# bash-completion 2.12 and later name their helpers _comp_*, and keep the older names only in a
# compatibility file that not every setup loads; 2.11 (Debian 12) has only the older ones.
_marquee_files()
{
    if declare -F _comp_compgen >/dev/null; then
        _comp_compgen -a filedir "$@"
    else
        _filedir "$@"
    fi
}

_marquee()
{
    local cur prev words cword
    if declare -F _comp_initialize >/dev/null; then
        _comp_initialize || return
    else
        _init_completion || return
    fi

    local commands="run render tune new build check info unpack pack sheet catalog help"
    local command="" i
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            run | render | tune | new | build | check | info | unpack | pack | sheet | catalog | help)
                command=${words[i]}
                break
                ;;
        esac
    done

    # The value of the option before the cursor.
    case $prev in
        --png | --output | -o)
            if [[ $prev == --png || $command == unpack || $command == catalog ]]; then
                _marquee_files -d
                return
            fi
            case $command in
                build) _marquee_files show ;;
                sheet) _marquee_files png ;;
                *) _marquee_files ;;
            esac
            return
            ;;
        --merge)
            _marquee_files -d
            return
            ;;
        --wav)
            _marquee_files wav
            return
            ;;
        --gif)
            _marquee_files gif
            return
            ;;
        --mp4)
            _marquee_files mp4
            return
            ;;
        --mkv)
            _marquee_files mkv
            return
            ;;
        --framemd5)
            _marquee_files framemd5
            return
            ;;
        --events)
            _marquee_files txt
            return
            ;;
        --text-screen)
            _marquee_files
            return
            ;;
        --capture)
            COMPREPLY=($(compgen -W "frames refreshes" -- "$cur"))
            return
            ;;
        --format)
            if [[ $command == help ]]; then
                COMPREPLY=($(compgen -W "text markdown man" -- "$cur"))
            else
                COMPREPLY=($(compgen -W "play midi events" -- "$cur"))
            fi
            return
            ;;
        --target)
            COMPREPLY=($(compgen -W "linux windows" -- "$cur"))
            return
            ;;
        --volume | --frames | --key-at | --scale | --mp4-scale | --fps | --from | --to | \
            --start-ticks | --track | --channel | --plays | --strip)
            # A number: nothing to offer.
            return
            ;;
    esac

    local options
    case $command in
        "") options="-h --help --version" ;;
        run) options="-h --help --text-screen --fullscreen --volume --mute --reduce-flashing
                    --watch --allow-outside-files" ;;
        render) options="-h --help --frames --pass --capture --png --force --wav --gif --scale --aspect
                    --no-aspect --mp4 --mkv --framemd5 --vtt --captions --mp4-scale --fps --from --to --key-at --start-ticks
                    --text-screen --allow-outside-files" ;;
        tune) options="-h --help --format --wav --events --track --channel --plays" ;;
        new) options="-h --help" ;;
        build) options="-h --help -o --output --allow-invalid --allow-outside-files" ;;
        check) options="-h --help --strict --allow-outside-files" ;;
        info) options="-h --help --json --allow-outside-files" ;;
        unpack) options="-h --help -o --output --force --allow-outside-files" ;;
        pack) options="-h --help -o --output --web --target --text-screen --poster --poster-file --element --embed-code --allow-outside-files" ;;
        sheet) options="-h --help -o --output --frames --strip --allow-outside-files" ;;
        catalog) options="-h --help -o --output -j --jobs --shard --merge --masters" ;;
        help) options="-h --help --format" ;;
    esac

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi
    # The operand: a command, then the kind of file each command reads.
    case $command in
        "") COMPREPLY=($(compgen -W "$commands" -- "$cur")) ;;
        run | render | check | info | unpack | pack | sheet) _marquee_files '@(show|toml)' ;;
        build) _marquee_files toml ;;
        tune) _marquee_files '@(mml|play|mid|midi|smf|txt)' ;;
        new) _marquee_files -d ;;
        catalog) _marquee_files ;;
        help) COMPREPLY=($(compgen -W "script fields show $commands" -- "$cur")) ;;
    esac
} &&
    complete -F _marquee marquee
