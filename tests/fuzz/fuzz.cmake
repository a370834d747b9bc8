# Fuzz targets for the readers of files that anyone may hand marquee. libFuzzer comes with
# clang, while the main build may use another compiler, so each target is compiled by clang
# directly; each runs for a few seconds as a test.
option(MARQUEE_FUZZ "Build the fuzz targets (needs clang++) and run each briefly" ON)
find_program(MARQUEE_CLANGXX NAMES clang++ clang++-16 clang++-15 clang++-14)

# marquee_fuzz(<name> <source under src/>...): tests/fuzz/<name>.cpp plus the sources it needs,
# seeded from tests/fuzz/corpus/<name minus _fuzz>/.
function(marquee_fuzz name)
    if(NOT MARQUEE_FUZZ OR NOT MARQUEE_CLANGXX OR MARQUEE_SANITIZE)
        return()
    endif()
    set(dir ${CMAKE_CURRENT_BINARY_DIR}/fuzz)
    set(output ${dir}/${name})
    set(sources ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/${name}.cpp)
    foreach(s IN LISTS ARGN)
        list(APPEND sources ${CMAKE_SOURCE_DIR}/src/${s})
    endforeach()
    string(REGEX REPLACE "_fuzz$" "" corpus ${name})
    file(MAKE_DIRECTORY ${dir}/${name}-corpus)
    add_custom_command(
        OUTPUT ${output}
        COMMAND ${MARQUEE_CLANGXX} -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined
                -fno-sanitize-recover=all -I${CMAKE_SOURCE_DIR}/src ${sources} -o ${output}
        DEPENDS ${sources}
        IMPLICIT_DEPENDS CXX ${sources}
        COMMENT "Building fuzz target ${name} with clang"
        VERBATIM)
    add_custom_target(${name} ALL DEPENDS ${output})
    # New inputs go to the build tree's corpus, never into the sources.
    add_test(NAME fuzz.${name}
             COMMAND ${output} -max_total_time=4 -seed=1 -timeout=5 -rss_limit_mb=1024
                     -artifact_prefix=${dir}/${name}- ${dir}/${name}-corpus
                     ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${corpus})
endfunction()

marquee_fuzz(play_fuzz author/play.cpp author/tune_import.cpp)
marquee_fuzz(midi_fuzz author/midi.cpp author/tune_import.cpp)
