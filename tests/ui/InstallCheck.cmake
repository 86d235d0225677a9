cmake_minimum_required(VERSION 3.25)
# Installs the build into a scratch prefix and checks that the command, the
# library it needs, its desktop entry, metainfo and icon, the guides and the
# manual pages arrive where a desktop, a shell and man find them, that the
# entry names the installed command by its full path, and that
# install_manifest.txt lists every file for removal. Run with -DBUILD_DIR=...
# -DPREFIX=... -DLIBDIR=...; a PREFIX with a space in it checks how the entry
# quotes the path.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                OUTPUT_QUIET RESULT_VARIABLE installed)
if(NOT installed EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${installed}")
endif()

foreach(file bin/tarnwick libexec/tarnwick/Tarnwick bin/quorvix-sim
             share/applications/tarnwick.desktop
             share/metainfo/org.example.tarnwick.metainfo.xml
             share/icons/hicolor/48x48/apps/tarnwick.png
             share/icons/hicolor/256x256/apps/tarnwick.png
             share/man/man1/tarnwick.1.gz share/man/man1/quorvix-sim.1.gz)
    if(NOT EXISTS "${PREFIX}/${file}")
        message(FATAL_ERROR "not installed: ${file}")
    endif()
endforeach()

# The user guides, the Linux parts of doc/'s Markdown: a code row is the code
# alone on its line.
foreach(guide tarnwick quorvix-standin)
    if(NOT EXISTS "${PREFIX}/share/doc/${guide}/README.txt")
        message(FATAL_ERROR "not installed: share/doc/${guide}/README.txt")
    endif()
endforeach()
file(READ "${PREFIX}/share/doc/tarnwick/README.txt" guide)
if(NOT guide MATCHES "\n111\n    Name: ECONNREFUSED\n" OR NOT guide MATCHES "\n60001\n"
   OR guide MATCHES "10061")
    message(FATAL_ERROR "share/doc/tarnwick/README.txt is not the Linux guide:\n${guide}")
endif()
file(READ "${PREFIX}/share/doc/quorvix-standin/README.txt" note)
if(NOT note MATCHES "Start the simulated device first")
    message(FATAL_ERROR "the stand-in's note does not say to start quorvix-sim first:\n${note}")
endif()

# Files that only the Debian packages carry stay out of a plain installation,
# and out of one of the program alone.
set(component "${PREFIX} tarnwick alone")
file(REMOVE_RECURSE "${component}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${component}"
                        --component tarnwick OUTPUT_QUIET RESULT_VARIABLE installed)
if(NOT installed EQUAL 0)
    message(FATAL_ERROR "cmake --install --component tarnwick failed: ${installed}")
endif()
foreach(root "${PREFIX}" "${component}")
    foreach(file share/doc/tarnwick/copyright share/doc/tarnwick-cli/copyright
                 share/doc/quorvix-standin/copyright share/lintian)
        if(EXISTS "${root}/${file}")
            message(FATAL_ERROR "installed, though only the packages should carry it: ${root}/${file}")
        endif()
    endforeach()
endforeach()
file(REMOVE_RECURSE "${component}")

# The command answers without a display, and the window's title still comes
# from a program named Tarnwick.
file(REAL_PATH "${PREFIX}/bin/tarnwick" program)
if(NOT program MATCHES "/libexec/tarnwick/Tarnwick$")
    message(FATAL_ERROR "bin/tarnwick leads to ${program}, not libexec/tarnwick/Tarnwick")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
                        QT_QPA_PLATFORM=xcb "${PREFIX}/bin/tarnwick" --help
                OUTPUT_VARIABLE help ERROR_VARIABLE complaints RESULT_VARIABLE answered
                TIMEOUT 30)
if(NOT answered EQUAL 0 OR NOT help MATCHES "^Usage: tarnwick " OR NOT help MATCHES "quorvix-sim")
    message(FATAL_ERROR "tarnwick --help gave ${answered}:\n${help}${complaints}")
endif()

# Manual pages that man renders without a warning and whose NAME line its
# index reads.
foreach(page tarnwick quorvix-sim)
    set(file "${PREFIX}/share/man/man1/${page}.1.gz")
    execute_process(COMMAND ${CMAKE_COMMAND} -E env MANWIDTH=80 LC_ALL=C.UTF-8
                            man --warnings -l "${file}"
                    OUTPUT_VARIABLE text ERROR_VARIABLE complaints RESULT_VARIABLE rendered)
    if(NOT rendered EQUAL 0 OR NOT complaints STREQUAL "" OR NOT text MATCHES "SEE ALSO")
        message(FATAL_ERROR "man -l ${page}.1.gz gave ${rendered}:\n${complaints}")
    endif()
    execute_process(COMMAND lexgrog "${file}" OUTPUT_VARIABLE index RESULT_VARIABLE read)
    if(NOT read EQUAL 0 OR NOT index MATCHES "\"${page} - [a-z]")
        message(FATAL_ERROR "lexgrog cannot read the NAME of ${page}.1.gz: ${index}")
    endif()
endforeach()

execute_process(COMMAND appstreamcli validate --no-net
                        "${PREFIX}/share/metainfo/org.example.tarnwick.metainfo.xml"
                OUTPUT_VARIABLE complaints ERROR_VARIABLE complaints RESULT_VARIABLE valid)
if(NOT valid EQUAL 0)
    message(FATAL_ERROR "appstreamcli finds fault with the metainfo:\n${complaints}")
endif()

set(entry_file "${PREFIX}/share/applications/tarnwick.desktop")
execute_process(COMMAND desktop-file-validate "${entry_file}"
                OUTPUT_VARIABLE complaints ERROR_VARIABLE complaints RESULT_VARIABLE valid)
if(NOT valid EQUAL 0 OR NOT complaints STREQUAL "")
    message(FATAL_ERROR "desktop-file-validate finds fault with the entry:\n${complaints}")
endif()

# A path with a space is quoted, as a command line in an entry must be.
set(exec "${PREFIX}/bin/tarnwick")
if(exec MATCHES " ")
    set(exec "\"${exec}\"")
endif()
file(STRINGS "${entry_file}" entry)
foreach(line "Exec=${exec}" "Icon=tarnwick" "Type=Application" "Name=Tarnwick"
             "StartupWMClass=tarnwick")
    if(NOT line IN_LIST entry)
        message(FATAL_ERROR "desktop entry lacks ${line}:\n${entry}")
    endif()
endforeach()

# The installed program finds its device library inside the installation.
execute_process(COMMAND ldd "${PREFIX}/libexec/tarnwick/Tarnwick" OUTPUT_VARIABLE libraries)
string(REGEX MATCH "libquorvix[^ ]* => ([^\n]+) \\(0x" found "${libraries}")
if(NOT found)
    message(FATAL_ERROR "the installed program does not find libquorvix.so:\n${libraries}")
endif()
file(REAL_PATH "${CMAKE_MATCH_1}" library)
file(REAL_PATH "${PREFIX}/${LIBDIR}" expected)
if(NOT library MATCHES "^${expected}/libquorvix")
    message(FATAL_ERROR "the installed program takes libquorvix.so from ${library}")
endif()

# No installed file's library search path reads from the current folder.
execute_process(COMMAND "${CMAKE_CURRENT_LIST_DIR}/../packaging/RunPathCheck.sh" "${PREFIX}"
                OUTPUT_QUIET ERROR_VARIABLE runPaths RESULT_VARIABLE checked)
if(NOT checked EQUAL 0)
    message(FATAL_ERROR "${runPaths}")
endif()

# install_manifest.txt lists every file of the installation: removing them, as
# the README says, leaves only folders.
file(STRINGS "${BUILD_DIR}/install_manifest.txt" installed)
file(REMOVE ${installed})
file(GLOB_RECURSE left LIST_DIRECTORIES false "${PREFIX}/*")
if(left)
    message(FATAL_ERROR "files that install_manifest.txt does not list: ${left}")
endif()
