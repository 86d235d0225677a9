# What the Windows configurations share: where their programs run, and the
# test fixture that gives them a display and a Wine prefix.

# 32-bit programs cannot run on these machines: the i686 build is only built
# and checked statically. The x86_64 build runs its tests under Wine.
if(CMAKE_SIZEOF_VOID_P EQUAL 8 AND NOT CMAKE_HOST_WIN32)
    set(TARNWICK_WINE_DIR ${CMAKE_BINARY_DIR}/wine)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/cmake/wine/wine-run.sh
                                      ${TARNWICK_WINE_DIR})
    set(TARNWICK_RUN_WINDOWS_TESTS ON)
else()
    set(TARNWICK_RUN_WINDOWS_TESTS OFF)
endif()

# Registers a test program built for Windows. Under Wine it needs the display
# and prefix of the wine-session fixture; on i686 it is only built.
function(tarnwick_add_windows_test target)
    if(NOT TARNWICK_RUN_WINDOWS_TESTS)
        return()
    endif()
    add_test(NAME ${target} COMMAND ${target})
    set_tests_properties(${target} PROPERTIES FIXTURES_REQUIRED wine-session TIMEOUT 300)
endfunction()

# The version resource that each Windows binary carries (a .rc of the target's
# own that includes packaging/windows/VersionInfo.rc), with the project's
# version.
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/version/TarnwickVersion.h CONTENT
     "#define TARNWICK_VERSION_NUMBERS ${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0
#define TARNWICK_VERSION_TEXT \"${PROJECT_VERSION}\"
")
function(tarnwick_version_resource target script)
    target_sources(${target} PRIVATE ${script})
    target_include_directories(${target} PRIVATE
        $<$<COMPILE_LANGUAGE:RC>:${CMAKE_BINARY_DIR}/version;${CMAKE_SOURCE_DIR}/packaging/windows>)
    set_property(SOURCE ${script} APPEND PROPERTY OBJECT_DEPENDS
                 ${CMAKE_BINARY_DIR}/version/TarnwickVersion.h
                 ${CMAKE_SOURCE_DIR}/packaging/windows/VersionInfo.rc)
endfunction()
