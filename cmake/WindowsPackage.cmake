# The zip of a Windows build, made with `cpack` in the build folder
# (scripts/package-windows.sh): whatever the build installs, at the zip's top.
# Named for what it is for: the 32-bit build is the one that loads the
# device's 32-bit DLL; the 64-bit one works with the stand-in alone. The
# binaries in it are stripped copies; debugging information stays in the
# build folder.

if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(purpose 32bit-for-the-device)
else()
    set(purpose 64bit-stand-in-only)
endif()
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME Tarnwick-${PROJECT_VERSION}-windows-${purpose})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_STRIP_FILES ON)
include(CPack)
