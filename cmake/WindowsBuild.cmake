# What the Windows configurations share: where their programs run, and the
# test fixture that gives them a display and a Wine prefix.

# The x86_64 build runs its tests under Wine here. 32-bit programs cannot run
# on these machines (their kernel runs no 32-bit code), so the i686 build is
# checked statically; with TARNWICK_GUEST_TESTS it runs its tests in an
# emulated machine with 32-bit Wine (scripts/windows32-guest.sh), all of them
# in one boot, and each CTest entry reports what the guest found.
option(TARNWICK_GUEST_TESTS "Run the i686 build's tests in the emulated machine" OFF)
set(TARNWICK_RUN_WINDOWS_TESTS OFF)
set(TARNWICK_WINDOWS_TESTS_IN_GUEST OFF)
if(CMAKE_SIZEOF_VOID_P EQUAL 8 AND NOT CMAKE_HOST_WIN32)
    set(TARNWICK_WINE_DIR ${CMAKE_BINARY_DIR}/wine)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/cmake/wine/wine-run.sh
                                      ${TARNWICK_WINE_DIR})
    set(TARNWICK_RUN_WINDOWS_TESTS ON)
    include(GoogleTest)
elseif(TARNWICK_GUEST_TESTS AND NOT CMAKE_HOST_WIN32)
    set(TARNWICK_WINDOWS_TESTS_IN_GUEST ON)
    set(TARNWICK_GUEST_RESULTS ${CMAKE_BINARY_DIR}/guest-results)
    # The longest the one boot may take, and one suite in it.
    set(TARNWICK_GUEST_SECONDS 3000 CACHE STRING "Time-out of the emulated machine's run")
    set(TARNWICK_GUEST_SUITE_SECONDS 900 CACHE STRING "Time-out of one suite in it")
endif()

# Registers each GoogleTest test of a program built for Windows as a test of
# its own, listed by running the program under Wine just before the tests run
# (again only after it was rebuilt). Under Wine each needs the display and
# prefix of the wine-session fixture, and the fixtures and resource locks given
# here. In the emulated machine the program is one entry: its tests' names are
# known only by running it, which takes a boot of their own; the entry reports
# the program's result from the one boot that runs every suite, and names the
# tests that failed.
#
#   tarnwick_add_windows_test(TARGET [FIXTURES NAME...] [RESOURCE_LOCK NAME...])
function(tarnwick_add_windows_test target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "FIXTURES;RESOURCE_LOCK")
    if(TARNWICK_WINDOWS_TESTS_IN_GUEST)
        tarnwick_add_guest_suite(gtest ${target} ${CMAKE_CURRENT_BINARY_DIR}
                                 $<TARGET_FILE:${target}>)
        return()
    endif()
    if(NOT TARNWICK_RUN_WINDOWS_TESTS)
        return()
    endif()
    # Listing starts Wine and, in a fresh build folder, creates its prefix.
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 180
                         TEST_LIST ${target}_TESTS)
    # The listed names are known only then, and a property given to the
    # discovery cannot hold a list: a file of our own, read after the list,
    # sets them.
    set(fixtures wine-session ${arg_FIXTURES})
    set(properties "FIXTURES_REQUIRED [==[${fixtures}]==] TIMEOUT 120")
    if(arg_RESOURCE_LOCK)
        string(APPEND properties " RESOURCE_LOCK [==[${arg_RESOURCE_LOCK}]==]")
    endif()
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}-under-wine.cmake)
    file(WRITE ${script} "if(${target}_TESTS)
    set_tests_properties(\${${target}_TESTS} PROPERTIES ${properties})
endif()
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()

# A suite for the emulated machine: a line of the list that the guest runs
# (tests/guest/run-suites.sh) and the CTest entry NAME that reports its result.
#
#   tarnwick_add_guest_suite(gtest|command NAME WORKING_DIRECTORY COMMAND...)
function(tarnwick_add_guest_suite kind name dir)
    list(JOIN ARGN "\t" command)
    set_property(GLOBAL APPEND_STRING PROPERTY TARNWICK_GUEST_SUITES
                 "${kind}\t${name}\t${dir}\t${command}\n")
    add_test(NAME ${name}
             COMMAND ${CMAKE_COMMAND} -DRESULTS=${TARNWICK_GUEST_RESULTS} -DNAME=${name}
                     -P ${CMAKE_SOURCE_DIR}/tests/guest/GuestResult.cmake)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED windows32-guest TIMEOUT 60)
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

# Copies our stand-in Quorvix.dll into DIR, where the loader looks first for
# the programs given after it, and again whenever the library is rebuilt: a
# copy made after linking would go stale when only the library changes.
#
#   tarnwick_standin_beside(NAME DIR PROGRAM...)
function(tarnwick_standin_beside name dir)
    set(copy ${dir}/Quorvix.dll)
    add_custom_command(OUTPUT ${copy}
        COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:quorvix> ${copy}
        DEPENDS quorvix
        COMMENT "Quorvix.dll beside ${ARGN}")
    add_custom_target(${name} DEPENDS ${copy})
    foreach(program IN LISTS ARGN)
        add_dependencies(${program} ${name})
    endforeach()
endfunction()
