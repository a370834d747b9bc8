# Writes the version text `marquee X.Y.Z (gCOMMIT)` into a C++ source, at every build, so that
# a new commit shows without configuring again. Run as a script:
#   cmake -DSOURCE_DIR=.. -DVERSION=0.2.0 -DOUTPUT=version.cpp [-DCOMMIT=...] -P Version.cmake
# The commit is "unknown" outside a git checkout of this source tree (a tarball unpacked inside
# some other repository must not take that repository's commit).
if(NOT COMMIT)
    set(COMMIT unknown)
    find_program(GIT git)
    if(GIT)
        # The checkout may belong to another user (`sudo make install`): naming it safe here
        # only lets rev-parse read it.
        set(GIT ${GIT} -c safe.directory=${SOURCE_DIR})
        execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} rev-parse --show-toplevel
                        OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE
                        RESULT_VARIABLE top_status ERROR_QUIET)
        file(REAL_PATH "${SOURCE_DIR}" source_real)
        if(top_status EQUAL 0)
            file(REAL_PATH "${top}" top_real)
        endif()
        if(top_status EQUAL 0 AND top_real STREQUAL source_real)
            execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} rev-parse --short=7 HEAD
                            OUTPUT_VARIABLE hash OUTPUT_STRIP_TRAILING_WHITESPACE
                            RESULT_VARIABLE hash_status ERROR_QUIET)
            if(hash_status EQUAL 0 AND hash MATCHES "^[0-9a-f]+$")
                set(COMMIT g${hash})
            endif()
        endif()
    endif()
endif()
string(CONCAT text "// Generated at build time by cmake/Version.cmake; do not edit.\n"
         "namespace marquee {\n"
         "extern const char kVersionText[];\n"
         "const char kVersionText[] = \"marquee ${VERSION} (${COMMIT})\";\n"
         "}\n")
# Rewritten only when it changes, so an unchanged commit relinks nothing.
if(EXISTS ${OUTPUT})
    file(READ ${OUTPUT} old)
endif()
if(NOT old STREQUAL text)
    file(WRITE ${OUTPUT} "${text}")
endif()
