# The web player (`marquee pack --web`): src/web built with Emscripten as a project of its own,
# its output and the page's own files carried inside marquee as arrays. Without emcc, marquee
# carries empty arrays and says so when asked for a page.
find_program(MARQUEE_EMCC emcc)
if(MARQUEE_EMCC)
    set(web_default ON)
else()
    set(web_default OFF)
endif()
option(MARQUEE_WEB "Build the web player with Emscripten (marquee pack --web)" ${web_default})
# Debian's emcc runs its JavaScript tools on the system's Node, which looks for their modules
# (acorn) only here when Node is not Debian's own.
set(MARQUEE_NODE_PATH /usr/share/nodejs CACHE PATH "Where emcc's Node finds acorn")


if(MARQUEE_WEB)
    if(NOT MARQUEE_EMCC)
        message(FATAL_ERROR "MARQUEE_WEB is ON but emcc is not on PATH (Debian package emscripten)")
    endif()
    get_filename_component(emcc_real ${MARQUEE_EMCC} REALPATH)
    get_filename_component(emscripten_root ${emcc_real} DIRECTORY)
    set(toolchain ${emscripten_root}/cmake/Modules/Platform/Emscripten.cmake)
    if(NOT EXISTS ${toolchain})
        message(FATAL_ERROR "Emscripten's CMake toolchain is not at ${toolchain}")
    endif()
    include(ExternalProject)
    set(web_dir ${CMAKE_BINARY_DIR}/web)
    set(with_node ${CMAKE_COMMAND} -E env NODE_PATH=${MARQUEE_NODE_PATH})
    if(CMAKE_GENERATOR MATCHES "Makefiles")
        # A recursive make shares the parent's job slots.
        set(web_build ${with_node} $(MAKE))
    else()
        set(web_build ${with_node} ${CMAKE_COMMAND} --build ${web_dir})
    endif()
    ExternalProject_Add(marquee_web
        SOURCE_DIR ${CMAKE_SOURCE_DIR}/src/web
        BINARY_DIR ${web_dir}
        CMAKE_COMMAND ${with_node} ${CMAKE_COMMAND}
        CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${toolchain} -DCMAKE_BUILD_TYPE=MinSizeRel
            -DMARQUEE_WERROR=${MARQUEE_WERROR}
            -DMARQUEE_GENERATED_DIR=${MARQUEE_GENERATED_DIR}
        BUILD_COMMAND ${web_build}
        INSTALL_COMMAND ""
        # The sub-build knows its own sources; it is asked every time and does what is due.
        BUILD_ALWAYS ON
        BUILD_BYPRODUCTS ${web_dir}/marquee_web.js ${web_dir}/marquee_web.wasm)
    # It compiles the ROM fonts the main build generates.
    add_dependencies(marquee_web marquee_platform)
    set(page ${CMAKE_SOURCE_DIR}/src/web/page)
    set(web_sources "")
    foreach(part webPageHtml:${page}/page.html webPageScript:${page}/page.js
                 webCoreScript:${page}/player.js webElementScript:${page}/element.js
                 webSpeakerScript:${page}/speaker.js webPlayerScript:${web_dir}/marquee_web.js
                 webPlayerWasm:${web_dir}/marquee_web.wasm)
        string(FIND ${part} ":" colon)
        string(SUBSTRING ${part} 0 ${colon} symbol)
        math(EXPR colon "${colon} + 1")
        string(SUBSTRING ${part} ${colon} -1 file)
        marquee_generate(generated text ${symbol} ${file})
        list(APPEND web_sources ${generated})
    endforeach()
    add_library(marquee_web_page STATIC ${web_sources})
    add_dependencies(marquee_web_page marquee_web)
    target_compile_definitions(marquee_web_page PUBLIC MARQUEE_WEB_PAGE=1)
else()
    add_library(marquee_web_page INTERFACE)
endif()
