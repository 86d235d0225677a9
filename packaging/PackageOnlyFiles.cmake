# Run by cpack once the packages are staged: adds the files that only a Debian
# package carries, its copyright and its lintian overrides, so that no
# `cmake --install` ever puts them into a prefix.
cmake_minimum_required(VERSION 3.25)

# cpack leaves DESTDIR set to the last staged package; the paths below are
# complete already.
unset(ENV{DESTDIR})

foreach(package tarnwick tarnwick-cli quorvix-standin)
    set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/${package}${CPACK_PACKAGING_INSTALL_PREFIX}")
    if(NOT IS_DIRECTORY "${root}")
        message(FATAL_ERROR "cpack staged no ${package} in ${root}")
    endif()
    set(readable FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    file(INSTALL "${CMAKE_CURRENT_LIST_DIR}/copyright"
         DESTINATION "${root}/share/doc/${package}" ${readable})
    file(INSTALL "${CMAKE_CURRENT_LIST_DIR}/${package}.lintian-overrides"
         DESTINATION "${root}/share/lintian/overrides" RENAME ${package} ${readable})
endforeach()
