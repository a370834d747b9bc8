# fish completion for marquee(1)

set -l commands run render tune new build check info unpack pack sheet catalog help
complete -c marquee -f

# No command yet
complete -c marquee -n "not __fish_seen_subcommand_from $commands" -s h -l help -d 'Print help and exit'
complete -c marquee -n "not __fish_seen_subcommand_from $commands" -l version -d 'Print the version and the commit and exit'
complete -c marquee -n "not __fish_seen_subcommand_from $commands" -a run -d 'Play a show in a window with sound'
complete -c marquee -n "not __fish_seen_subcommand_from $commands" -a render -d 'Run a show headless in virtual time and record it'
complete -c marquee -n "not __fish_seen_subcommand_from $commands" -a tune -d 'Read a tune file and play it alone'
complete -c marquee -n "not __fish_seen_subcommand_from $commands" -a new -d 'Start a show folder that builds as it is'
complete -c marquee -n "not __fish_seen_subcommand_from $commands" -a build -d 'Build a show image from a manifest'
complete -c marquee -n "not __fish_seen_subcommand_from $commands" -a check -d 'Check a show or a manifest'
complete -c marquee -n "not __fish_seen_subcommand_from $commands" -a info -d 'Say what each show file is, without running it'
complete -c marquee -n "not __fish_seen_subcommand_from $commands" -a unpack -d 'Write a show as a manifest and files'
complete -c marquee -n "not __fish_seen_subcommand_from $commands" -a pack -d 'Make a program or web page that runs a show'
complete -c marquee -n "not __fish_seen_subcommand_from $commands" -a sheet -d 'Draw one picture of a show'
complete -c marquee -n "not __fish_seen_subcommand_from $commands" -a catalog -d 'Make an offline gallery of many shows'
complete -c marquee -n "not __fish_seen_subcommand_from $commands" -a help -d 'The reference: script commands, manifest fields'

# Every command
complete -c marquee -n "__fish_seen_subcommand_from $commands" -s h -l help -d 'Print help and exit'

# Files outside a manifest's folder
complete -c marquee -n "__fish_seen_subcommand_from run render build check info unpack pack sheet" -l allow-outside-files -d 'Let a manifest name files outside its folder'

# The kind of file each command reads
complete -c marquee -n "__fish_seen_subcommand_from run render check info unpack pack sheet" -k -a "(__fish_complete_suffix .show; __fish_complete_suffix .toml)"
complete -c marquee -n "__fish_seen_subcommand_from build" -k -a "(__fish_complete_suffix .toml)"
complete -c marquee -n "__fish_seen_subcommand_from tune" -k -a "(__fish_complete_suffix .mml; __fish_complete_suffix .play; __fish_complete_suffix .mid; __fish_complete_suffix .midi; __fish_complete_suffix .smf; __fish_complete_suffix .txt)"

# run
complete -c marquee -n "__fish_seen_subcommand_from run" -l text-screen -r -F -d 'DOS screen the show starts from'
complete -c marquee -n "__fish_seen_subcommand_from run" -l fullscreen -d 'Start in fullscreen'
complete -c marquee -n "__fish_seen_subcommand_from run" -l volume -x -d 'Speaker volume 0-100'
complete -c marquee -n "__fish_seen_subcommand_from run" -l mute -d 'No sound'
complete -c marquee -n "__fish_seen_subcommand_from run" -l reduce-flashing -d 'Hold back colours that would flash'
complete -c marquee -n "__fish_seen_subcommand_from run" -l watch -d 'Rebuild and restart when the files change'

# render
complete -c marquee -n "__fish_seen_subcommand_from render" -l pass -d 'Type the key after N whole passes of the script'
complete -c marquee -n "__fish_seen_subcommand_from render" -l frames -x -d 'Show frames before a key is typed'
complete -c marquee -n "__fish_seen_subcommand_from render" -l capture -x -a 'frames refreshes' -d 'What --png records'
complete -c marquee -n "__fish_seen_subcommand_from render" -l png -x -a "(__fish_complete_directories)" -d 'Directory for PNG captures'
complete -c marquee -n "__fish_seen_subcommand_from render" -l force -d 'Write over earlier captures in the --png directory'
complete -c marquee -n "__fish_seen_subcommand_from render" -l wav -r -k -a "(__fish_complete_suffix .wav)" -d 'WAV file of the speaker'
complete -c marquee -n "__fish_seen_subcommand_from render" -l gif -r -k -a "(__fish_complete_suffix .gif)" -d 'Animated GIF'
complete -c marquee -n "__fish_seen_subcommand_from render" -l scale -x -d 'GIF enlargement 1-8'
complete -c marquee -n "__fish_seen_subcommand_from render" -l aspect -d 'Give the GIF and MP4 the 4:3 shape'
complete -c marquee -n "__fish_seen_subcommand_from render" -l no-aspect -d 'Keep square pixels'
complete -c marquee -n "__fish_seen_subcommand_from render" -l mp4 -r -k -a "(__fish_complete_suffix .mp4)" -d 'H.264 MP4 with sound'
complete -c marquee -n "__fish_seen_subcommand_from render" -l mkv -r -k -a "(__fish_complete_suffix .mkv)" -d 'lossless FFV1 master with FLAC sound'
complete -c marquee -n "__fish_seen_subcommand_from render" -l framemd5 -r -k -a "(__fish_complete_suffix .framemd5)" -d 'frame checksums of the --mkv master'
complete -c marquee -n "__fish_seen_subcommand_from render" -l vtt -r -k -a "(__fish_complete_suffix .vtt)" -d 'WebVTT captions of the text'
complete -c marquee -n "__fish_seen_subcommand_from render" -l captions -d 'WebVTT captions beside the MP4'
complete -c marquee -n "__fish_seen_subcommand_from render" -l mp4-scale -x -d 'MP4 enlargement 1-8'
complete -c marquee -n "__fish_seen_subcommand_from render" -l fps -x -d 'MP4 frame rate'
complete -c marquee -n "__fish_seen_subcommand_from render" -l from -x -d 'Start of the exported stretch, seconds'
complete -c marquee -n "__fish_seen_subcommand_from render" -l to -x -d 'End of the exported stretch, seconds'
complete -c marquee -n "__fish_seen_subcommand_from render" -l key-at -x -d 'Type a key at this virtual time'
complete -c marquee -n "__fish_seen_subcommand_from render" -l start-ticks -x -d 'BIOS tick count at start'
complete -c marquee -n "__fish_seen_subcommand_from render" -l text-screen -r -F -d 'DOS screen the show starts from'

# tune
complete -c marquee -n "__fish_seen_subcommand_from tune" -l format -x -a 'play midi events' -d 'Kind of tune'
complete -c marquee -n "__fish_seen_subcommand_from tune" -l wav -r -k -a "(__fish_complete_suffix .wav)" -d 'WAV file of the speaker'
complete -c marquee -n "__fish_seen_subcommand_from tune" -l events -r -k -a "(__fish_complete_suffix .txt)" -d 'Write the event list'
complete -c marquee -n "__fish_seen_subcommand_from tune" -l track -x -d 'MIDI track'
complete -c marquee -n "__fish_seen_subcommand_from tune" -l channel -x -d 'MIDI channel 1-16'
complete -c marquee -n "__fish_seen_subcommand_from tune" -l plays -x -d 'Passes through the tune'

# build
complete -c marquee -n "__fish_seen_subcommand_from build" -s o -l output -r -k -a "(__fish_complete_suffix .show)" -d 'Show file to write'
complete -c marquee -n "__fish_seen_subcommand_from build" -l allow-invalid -d 'Write the show even with values out of range'

# unpack
complete -c marquee -n "__fish_seen_subcommand_from unpack" -s o -l output -x -a "(__fish_complete_directories)" -d 'Directory to write into'
complete -c marquee -n "__fish_seen_subcommand_from unpack" -l force -d 'Replace files of the same names in the directory'

# pack
complete -c marquee -n "__fish_seen_subcommand_from pack" -s o -l output -r -F -d 'Program or page to write'
complete -c marquee -n "__fish_seen_subcommand_from pack" -l web -d 'Write one HTML page that plays the show in a web browser'
complete -c marquee -n "__fish_seen_subcommand_from pack" -l target -x -a "linux windows" -d 'System the program runs on'
complete -c marquee -n "__fish_seen_subcommand_from pack" -l poster -x -d 'With --web: the poster is the picture this many seconds in'
complete -c marquee -n "__fish_seen_subcommand_from pack" -l poster-file -d 'With --web: also write the poster as FILE.png'
complete -c marquee -n "__fish_seen_subcommand_from pack" -l element -d 'With --web: write the <marquee-show> element script'
complete -c marquee -n "__fish_seen_subcommand_from pack" -l embed-code -d 'With --web: print the HTML that embeds the page or element'
complete -c marquee -n "__fish_seen_subcommand_from pack" -l text-screen -r -F -d 'DOS screen the show starts from'

# sheet
complete -c marquee -n "__fish_seen_subcommand_from sheet" -s o -l output -r -k -a "(__fish_complete_suffix .png)" -d 'PNG file to write'
complete -c marquee -n "__fish_seen_subcommand_from sheet" -l frames -x -d 'Keyboard query the key comes at'
complete -c marquee -n "__fish_seen_subcommand_from sheet" -l strip -x -d 'Frames the strip shows'
# new
complete -c marquee -n "__fish_seen_subcommand_from new" -x -a "(__fish_complete_directories)"

# info
complete -c marquee -n "__fish_seen_subcommand_from info" -l json -d 'One JSON object a line for each file'

# check
complete -c marquee -n "__fish_seen_subcommand_from check" -l strict -d 'Fail on warnings too'

# help
complete -c marquee -n "__fish_seen_subcommand_from help" -x -a "script fields show $commands"
complete -c marquee -n "__fish_seen_subcommand_from help" -l format -x -a 'text markdown man' -d 'Kind of text'

# catalog
complete -c marquee -n "__fish_seen_subcommand_from catalog" -s o -l output -r -a "(__fish_complete_directories)" -d 'The site folder to write'
complete -c marquee -n "__fish_seen_subcommand_from catalog" -s j -l jobs -x -d 'Shows made at once'
complete -c marquee -n "__fish_seen_subcommand_from catalog" -l shard -x -d 'Make only share K of N (K/N)'
complete -c marquee -n "__fish_seen_subcommand_from catalog" -l merge -r -a "(__fish_complete_directories)" -d 'Join the sites of all shards'
complete -c marquee -n "__fish_seen_subcommand_from catalog" -l masters -d 'Also keep each show\'s lossless master of one pass'
