cmake_minimum_required(VERSION 3.25)
# Installs the build into a scratch prefix and checks that the program, the
# library it needs, its desktop entry and its icon arrive where a desktop finds
# them. Run with -DBUILD_DIR=... -DPREFIX=... -DLIBDIR=...
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                OUTPUT_QUIET RESULT_VARIABLE installed)
if(NOT installed EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${installed}")
endif()

foreach(file bin/Tarnwick share/applications/tarnwick.desktop
             share/icons/hicolor/48x48/apps/tarnwick.png
             share/icons/hicolor/256x256/apps/tarnwick.png)
    if(NOT EXISTS "${PREFIX}/${file}")
        message(FATAL_ERROR "not installed: ${file}")
    endif()
endforeach()

file(STRINGS "${PREFIX}/share/applications/tarnwick.desktop" entry)
foreach(line "Exec=Tarnwick" "Icon=tarnwick" "Type=Application" "Name=Tarnwick")
    if(NOT line IN_LIST entry)
        message(FATAL_ERROR "desktop entry lacks ${line}")
    endif()
endforeach()

# The installed program finds its device library inside the installation.
execute_process(COMMAND ldd "${PREFIX}/bin/Tarnwick" OUTPUT_VARIABLE libraries)
string(REGEX MATCH "libquorvix[^ ]* => ([^ ]+)" found "${libraries}")
if(NOT found)
    message(FATAL_ERROR "the installed program does not find libquorvix.so:\n${libraries}")
endif()
file(REAL_PATH "${CMAKE_MATCH_1}" library)
file(REAL_PATH "${PREFIX}/${LIBDIR}" expected)
if(NOT library MATCHES "^${expected}/libquorvix")
    message(FATAL_ERROR "the installed program takes libquorvix.so from ${library}")
endif()
