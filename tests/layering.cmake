cmake_minimum_required(VERSION 3.25)
# Fails when a folder includes what it must not. Each folder of src/ names the folders it may
# include from; the core (show, scroll, palette, transitions, tune) sees only itself, the layout
# and the platform interface, and of the show's sequence only its context (show/context.h: the
# image and the platform), bar the few files named below that call back up into it; SDL belongs
# to src/sdl alone, Emscripten to src/web, windows.h to src/win32, FreeType (authors' TrueType
# fonts) to src/author; the packed-program trailer,
# read by every player, is standard C++ alone. A folder of src/ missing from this table is
# itself a failure, so that a new one gets its rule.
set(core show scroll palette transitions tune)
set(hosts sdl web win32)
set(allowed_layout "")
set(allowed_pixels "")
# The emulated PC knows nothing of shows; of the layout it shares only the DAC's colour form.
set(allowed_platform layout)
foreach(folder IN LISTS core)
    set(allowed_${folder} ${core} layout platform)
endforeach()
# The calls from the core's modules back up into the sequence (show/show.h): the centisecond
# pauses of the script and of the font slides (delayCentis), and the frames that go on during
# the live fade-out (showFrame). A new one is a new name here, not a quiet include.
set(sequence_callers scroll/script.cpp transitions/text_effects.cpp transitions/fades.cpp)
set(allowed_files layout)
set(allowed_live ${core} layout platform files)
set(allowed_record ${core} layout platform files live pixels)
set(allowed_author scroll layout files pixels)
set(allowed_sdl ${core} layout platform files live record)
set(allowed_web ${core} layout platform live)
set(allowed_win32 ${core} layout platform files live)
# The Linux player: the window and the live-player code, with the show file's readers.
set(allowed_player ${core} layout platform files live sdl)
# The catalog stands on the description of one show (author), the recorder and the sheet.
set(allowed_catalog ${core} layout platform files live record author pixels)
set(allowed_cli ${core} layout platform files live record author sdl pixels catalog)

set(project_folders ${core} layout pixels platform files live record author catalog cli player
    ${hosts})
set(failures "")
file(GLOB folders LIST_DIRECTORIES true RELATIVE ${SOURCE_DIR}/src ${SOURCE_DIR}/src/*)
foreach(folder IN LISTS folders)
    if(IS_DIRECTORY ${SOURCE_DIR}/src/${folder} AND NOT folder IN_LIST project_folders)
        string(APPEND failures "src/${folder}: a folder with no layering rule\n")
    endif()
endforeach()

foreach(folder IN LISTS project_folders)
    file(GLOB_RECURSE files ${SOURCE_DIR}/src/${folder}/*.h ${SOURCE_DIR}/src/${folder}/*.cpp)
    foreach(file IN LISTS files)
        file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include")
        foreach(line IN LISTS includes)
            set(bad FALSE)
            if(line MATCHES "\"([a-z0-9_]+)/" AND NOT CMAKE_MATCH_1 STREQUAL folder)
                if(CMAKE_MATCH_1 IN_LIST project_folders AND
                   NOT CMAKE_MATCH_1 IN_LIST allowed_${folder})
                    set(bad TRUE)
                endif()
            endif()
            if(line MATCHES "SDL" AND NOT folder STREQUAL "sdl")
                set(bad TRUE)
            endif()
            if(line MATCHES "emscripten" AND NOT folder STREQUAL "web")
                set(bad TRUE)
            endif()
            if(line MATCHES "ft2build|freetype|FT_[A-Z0-9_]+_H" AND NOT folder STREQUAL "author")
                set(bad TRUE)
            endif()
            if(line MATCHES "<(windows|winuser|mmsystem|wincodec)\\.h>" AND
               NOT folder STREQUAL "win32")
                set(bad TRUE)
            endif()
            if(folder IN_LIST core)
                # The show reads no clock, sleeps on nothing and shares nothing between threads;
                # of the platform it sees the interface alone.
                if(line MATCHES "<(fstream|chrono|thread|mutex|atomic)>" OR
                   (line MATCHES "\"platform/" AND NOT line MATCHES "\"platform/platform.h\""))
                    set(bad TRUE)
                endif()
                file(RELATIVE_PATH relative ${SOURCE_DIR}/src ${file})
                if(NOT folder STREQUAL "show" AND line MATCHES "\"show/" AND
                   NOT line MATCHES "\"show/context\\.h\"" AND
                   NOT (relative IN_LIST sequence_callers AND line MATCHES "\"show/show\\.h\""))
                    set(bad TRUE)
                endif()
            elseif(folder STREQUAL "author")
                # Of the show, the authoring code sees the script reader alone: it links the
                # layout, not the show's logic.
                if(line MATCHES "\"scroll/" AND
                   NOT line MATCHES "\"scroll/script_(reader|commands)\\.h\"")
                    set(bad TRUE)
                endif()
            elseif(folder STREQUAL "platform" OR folder STREQUAL "layout")
                if(line MATCHES "<(chrono|thread)>" OR
                   (folder STREQUAL "platform" AND line MATCHES "\"layout/" AND
                    NOT line MATCHES "\"layout/dac.h\""))
                    set(bad TRUE)
                endif()
            endif()
            if(file MATCHES "/files/pack_trailer\\.(h|cpp)$")
                # Every player reads a packed program's show with this code, the Windows one
                # too: the C++ standard library and the layout only, no POSIX header.
                if(line MATCHES "<[^>]*\\.h>" OR
                   (line MATCHES "\"" AND NOT line MATCHES "\"(layout/|files/pack_trailer\\.h)"))
                    set(bad TRUE)
                endif()
            endif()
            if(bad)
                string(APPEND failures "${file}: ${line}\n")
            endif()
        endforeach()
    endforeach()
endforeach()
if(failures)
    message(FATAL_ERROR "forbidden includes:\n${failures}")
endif()
