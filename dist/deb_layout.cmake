# Run by CPack on the staged files before they become the Debian package: what Debian's
# policy asks beyond what `cmake --install` lays out.
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
if(NOT EXISTS "${root}/bin/marquee")
    message(FATAL_ERROR "deb_layout: no staged program under ${root}")
endif()

# Debian's zsh looks for packaged completion in vendor-completions.
file(MAKE_DIRECTORY "${root}/share/zsh/vendor-completions")
file(RENAME "${root}/share/zsh/site-functions/_marquee" "${root}/share/zsh/vendor-completions/_marquee")
file(REMOVE_RECURSE "${root}/share/zsh/site-functions")

# Manual pages and the changelog are compressed, without a time stamp.
set(doc "${root}/share/doc/marquee")
file(COPY_FILE "${CPACK_MARQUEE_CHANGELOG}" "${doc}/changelog")
foreach(file IN ITEMS "${root}/share/man/man1/marquee.1" "${doc}/changelog")
    execute_process(COMMAND gzip -9n "${file}" RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "deb_layout: cannot compress ${file}")
    endif()
endforeach()
