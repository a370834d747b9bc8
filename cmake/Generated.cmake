# Build-time data: the adapter's ROM fonts converted from data/fonts, turned into C++ arrays by
# our own tool, so the executable carries no unexplained blobs. (The built-in show itself is
# built from data/default/show.toml by the builder; see src/CMakeLists.txt.)
add_executable(marquee_embed tools/embed.cpp src/author/psf.cpp src/author/cp437.cpp
    src/author/utf8.cpp src/files/read_file.cpp src/files/standard_streams.cpp)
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
