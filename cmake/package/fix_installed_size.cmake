# Run by cpack after it has made the Debian package (CPACK_POST_BUILD_SCRIPTS): cpack counts the
# size of a symbolic link's target for each link, so the seven extractor names linked to "1"
# would count as seven more copies. The package is unpacked, its Installed-Size set to what
# dpkg-gencontrol counts (each file's size in KiB rounded up, one for each link and folder) and
# packed again.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    if(NOT package MATCHES "\\.deb$")
        continue()
    endif()
    set(tree ${package}.tree)
    file(REMOVE_RECURSE ${tree})
    execute_process(COMMAND dpkg-deb -R ${package} ${tree} COMMAND_ERROR_IS_FATAL ANY)
    file(GLOB_RECURSE entries LIST_DIRECTORIES true ${tree}/*)
    set(kib 0)
    foreach(entry IN LISTS entries)
        if(entry MATCHES "/DEBIAN(/|$)")
            continue()
        endif()
        if(IS_SYMLINK ${entry} OR IS_DIRECTORY ${entry})
            math(EXPR kib "${kib} + 1")
        else()
            file(SIZE ${entry} bytes)
            math(EXPR kib "${kib} + (${bytes} + 1023) / 1024")
        endif()
    endforeach()
    file(READ ${tree}/DEBIAN/control control)
    string(REGEX REPLACE "Installed-Size: [0-9]+" "Installed-Size: ${kib}" control "${control}")
    file(WRITE ${tree}/DEBIAN/control "${control}")
    execute_process(COMMAND dpkg-deb --root-owner-group -Zxz -b ${tree} ${package}
        OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE_RECURSE ${tree})
endforeach()
