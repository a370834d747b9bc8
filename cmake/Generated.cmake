# Build-time data: fonts converted from data/fonts and the built-in show's text, turned into C++
# arrays by our own tool, so the executable carries no unexplained blobs.
add_executable(marquee_embed tools/embed.cpp src/author/psf.cpp src/author/cp437.cpp
    src/author/event_list.cpp src/author/play.cpp src/author/tune_import.cpp)
target_include_directories(marquee_embed PRIVATE ${CMAKE_SOURCE_DIR}/src)
marquee_warnings(marquee_embed)

set(MARQUEE_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${MARQUEE_GENERATED_DIR})

# marquee_generate(<out var> <mode> <symbol> <input>)
function(marquee_generate out mode symbol input)
    set(output ${MARQUEE_GENERATED_DIR}/${symbol}.cpp)
    add_custom_command(
        OUTPUT ${output}
        COMMAND marquee_embed ${mode} ${symbol} ${input} ${output}
        DEPENDS marquee_embed ${input}
        COMMENT "Generating ${symbol}"
        VERBATIM)
    set(${out} ${output} PARENT_SCOPE)
endfunction()
