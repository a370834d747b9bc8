# The Windows player: the core, the shared live-player code and src/win32, cross-compiled with
# mingw-w64 as a build of its own inside this one. marquee carries the result, so that
# `marquee pack --target windows` works from any build that had the compiler.
find_program(MARQUEE_MINGW_CXX x86_64-w64-mingw32-g++-posix)
find_program(MARQUEE_MINGW_WINDRES x86_64-w64-mingw32-windres)
if(MARQUEE_MINGW_CXX AND MARQUEE_MINGW_WINDRES)
    set(mingw_found ON)
else()
    set(mingw_found OFF)
endif()
option(MARQUEE_WINDOWS "Build the Windows player (needs mingw-w64)" ${mingw_found})
if(MARQUEE_WINDOWS AND NOT mingw_found)
    message(FATAL_ERROR "MARQUEE_WINDOWS needs x86_64-w64-mingw32-g++-posix and windres "
                        "(the Debian package mingw-w64)")
endif()
if(NOT MARQUEE_WINDOWS)
    if(NOT mingw_found)
        message(STATUS "No mingw-w64: marquee is built without the Windows player")
    endif()
    return()
endif()

include(ExternalProject)

# The icon: the desktop icon's images (dist/), gathered into an .ico.
add_executable(marquee_ico tools/ico.cpp)
marquee_warnings(marquee_ico)
set(MARQUEE_ICON ${MARQUEE_GENERATED_DIR}/marquee.ico)
set(ico_images "")
foreach(size 16 24 32 48 64 256)
    list(APPEND ico_images ${CMAKE_BINARY_DIR}/dist/icons/${size}x${size}/apps/marquee.png)
endforeach()
add_custom_command(
    OUTPUT ${MARQUEE_ICON}
    COMMAND marquee_ico ${MARQUEE_ICON} ${ico_images}
    DEPENDS marquee_ico marquee_icons ${ico_images}
    COMMENT "Gathering the Windows player's icon"
    VERBATIM)
add_custom_target(marquee_icon_file DEPENDS ${MARQUEE_ICON})

set(MARQUEE_WINDOWS_DIR ${CMAKE_BINARY_DIR}/windows)
set(MARQUEE_WINDOWS_PLAYER ${MARQUEE_WINDOWS_DIR}/marquee-player.exe)
# Always stepped into: the sub-build's own dependency check decides what to recompile.
ExternalProject_Add(marquee_windows
    SOURCE_DIR ${CMAKE_SOURCE_DIR}/src/win32
    BINARY_DIR ${MARQUEE_WINDOWS_DIR}
    CMAKE_ARGS
        -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/mingw-w64.cmake
        -DCMAKE_BUILD_TYPE=Release
        -DMARQUEE_SOURCE_DIR=${CMAKE_SOURCE_DIR}
        -DMARQUEE_GENERATED_DIR=${MARQUEE_GENERATED_DIR}
        -DMARQUEE_ICON=${MARQUEE_ICON}
        -DMARQUEE_VERSION=${PROJECT_VERSION}
        -DMARQUEE_WERROR=${MARQUEE_WERROR}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${MARQUEE_WINDOWS_PLAYER}
    # The generated ROM fonts and built-in show come from the host build.
    DEPENDS marquee_core marquee_platform marquee_icon_file
    USES_TERMINAL_BUILD OFF)

# marquee carries it, for `pack --target windows`.
set_source_files_properties(src/cli/windows_player.cpp DIRECTORY src PROPERTIES
    COMPILE_DEFINITIONS MARQUEE_WINDOWS_PLAYER_EXE="${MARQUEE_WINDOWS_PLAYER}"
    OBJECT_DEPENDS ${MARQUEE_WINDOWS_PLAYER})
add_dependencies(marquee marquee_windows)
