cmake_minimum_required(VERSION 3.25)
# Installs the build into a scratch prefix and checks that the program, the
# library it needs, its desktop entry and its icon arrive where a desktop finds
# them, and that the entry names the installed program by its full path. Run
# with -DBUILD_DIR=... -DPREFIX=... -DLIBDIR=...; a PREFIX with a space in it
# checks how the entry quotes the path.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                OUTPUT_QUIET RESULT_VARIABLE installed)
if(NOT installed EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${installed}")
endif()

foreach(file bin/Tarnwick bin/quorvix-sim share/applications/tarnwick.desktop
             share/icons/hicolor/48x48/apps/tarnwick.png
             share/icons/hicolor/256x256/apps/tarnwick.png)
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

# Files that only the Debian packages carry stay out of a plain installation.
foreach(file share/doc/tarnwick/copyright share/doc/quorvix-standin/copyright share/lintian)
    if(EXISTS "${PREFIX}/${file}")
        message(FATAL_ERROR "installed, though only the packages should carry it: ${file}")
    endif()
endforeach()

set(entry_file "${PREFIX}/share/applications/tarnwick.desktop")
execute_process(COMMAND desktop-file-validate "${entry_file}"
                OUTPUT_VARIABLE complaints ERROR_VARIABLE complaints RESULT_VARIABLE valid)
if(NOT valid EQUAL 0 OR NOT complaints STREQUAL "")
    message(FATAL_ERROR "desktop-file-validate finds fault with the entry:\n${complaints}")
endif()

# A path with a space is quoted, as a command line in an entry must be.
set(exec "${PREFIX}/bin/Tarnwick")
if(exec MATCHES " ")
    set(exec "\"${exec}\"")
endif()
file(STRINGS "${entry_file}" entry)
foreach(line "Exec=${exec}" "Icon=tarnwick" "Type=Application" "Name=Tarnwick"
             "StartupWMClass=Tarnwick")
    if(NOT line IN_LIST entry)
        message(FATAL_ERROR "desktop entry lacks ${line}:\n${entry}")
    endif()
endforeach()

# The installed program finds its device library inside the installation.
execute_process(COMMAND ldd "${PREFIX}/bin/Tarnwick" OUTPUT_VARIABLE libraries)
string(REGEX MATCH "libquorvix[^ ]* => ([^\n]+) \\(0x" found "${libraries}")
if(NOT found)
    message(FATAL_ERROR "the installed program does not find libquorvix.so:\n${libraries}")
endif()
file(REAL_PATH "${CMAKE_MATCH_1}" library)
file(REAL_PATH "${PREFIX}/${LIBDIR}" expected)
if(NOT library MATCHES "^${expected}/libquorvix")
    message(FATAL_ERROR "the installed program takes libquorvix.so from ${library}")
endif()
