# Run by CPack on the staged files before they become the Debian package: what Debian's
# policy asks beyond what `cmake --install` lays out.
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
if(NOT EXISTS "${root}/bin/marquee")
    message(FATAL_ERROR "deb_layout: no staged program under ${root}")
endif()

# Debian's zsh looks for packaged completion in vendor-completions: the folder renamed, so that
# it keeps the permissions the install gave it, whatever the packager's umask.
file(RENAME "${root}/share/zsh/site-functions" "${root}/share/zsh/vendor-completions")

# Manual pages and the changelog are compressed, without a time stamp.
set(doc "${root}/share/doc/marquee")
file(COPY_FILE "${CPACK_MARQUEE_CHANGELOG}" "${doc}/changelog")
file(CHMOD "${doc}/changelog" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
foreach(file IN ITEMS "${root}/share/man/man1/marquee.1" "${root}/share/man/man5/marquee-show.5"
                      "${doc}/changelog")
    execute_process(COMMAND gzip -9n "${file}" RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "deb_layout: cannot compress ${file}")
    endif()
endforeach()
