# The library search path of an installed program, one for the build tree and
# one for the installation, with no empty entry in either: the loader reads an
# empty entry as the current folder, where any file may lie.
#
# CMake's own rewrite at install time pads the build tree's path with ':' to
# make room for the installed one. Here the program is linked with both
# paths, which leaves the room; then the build tree's copy keeps its own and
# the installed copy gets the installed one, the rest of the room left as
# zero bytes. Installed into /usr, the program has none: the library lies in
# the loader's own path, whichever package put it there, and a path of the
# program's own would only shadow it.
#
#   tarnwick_run_path(TARGET BUILD path INSTALL path DESTINATION dir COMPONENT name)
#
# Call it after the target's install(TARGETS ...), whose DESTINATION it repeats.
function(tarnwick_run_path target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "BUILD;INSTALL;DESTINATION;COMPONENT" "")
    set_target_properties(${target} PROPERTIES BUILD_WITH_INSTALL_RPATH ON
                          INSTALL_RPATH "${arg_INSTALL}:${arg_BUILD}")
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} "-DFILE=$<TARGET_FILE:${target}>" "-DRUN_PATH=${arg_BUILD}"
                -P ${PROJECT_SOURCE_DIR}/cmake/SetRunPath.cmake
        VERBATIM)
    install(CODE "
        set(installed \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${arg_DESTINATION}/$<TARGET_FILE_NAME:${target}>\")
        if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
            file(RPATH_REMOVE FILE \"\${installed}\")
        else()
            file(RPATH_SET FILE \"\${installed}\" NEW_RPATH \"${arg_INSTALL}\")
        endif()" COMPONENT ${arg_COMPONENT})
endfunction()
