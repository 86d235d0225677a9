# The Windows suites, run under Wine on this machine or in the emulated one.
# The Windows tests under Wine meet the Linux build's quorvix-sim over
# loopback; the test command builds that first.
set(TARNWICK_LINUX_BUILD_DIR ${CMAKE_SOURCE_DIR}/build/ci CACHE PATH
    "Linux build whose quorvix-sim, device-leash and libquorvix.so the Windows tests use")
set(TARNWICK_LINUX_SIM ${TARNWICK_LINUX_BUILD_DIR}/quorvix/quorvix-sim)

if(TARNWICK_RUN_WINDOWS_TESTS)
    # One display and one Wine prefix for all Windows tests of a run.
    set(session ${CMAKE_SOURCE_DIR}/cmake/wine/wine-session.sh)
    add_test(NAME wine-session-start COMMAND ${session} start ${TARNWICK_WINE_DIR})
    add_test(NAME wine-session-stop COMMAND ${session} stop ${TARNWICK_WINE_DIR})
    set_tests_properties(wine-session-start PROPERTIES FIXTURES_SETUP wine-session TIMEOUT 120)
    set_tests_properties(wine-session-stop PROPERTIES FIXTURES_CLEANUP wine-session)
endif()

add_subdirectory(support)
add_subdirectory(quorvix)
add_subdirectory(meddling-library)
add_subdirectory(link)
add_subdirectory(calibration)
add_subdirectory(window)
add_subdirectory(win32)
add_subdirectory(records)
add_subdirectory(cli)
add_subdirectory(packaging)

if(TARNWICK_WINDOWS_TESTS_IN_GUEST)
    # The suites that the folders above listed, all run in one boot of the
    # emulated machine: starting it and Wine there are the slow parts.
    get_property(suites GLOBAL PROPERTY TARNWICK_GUEST_SUITES)
    file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/guest-suites.txt CONTENT "${suites}")
    add_test(NAME windows32-guest
             COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/guest/run-in-guest.sh ${CMAKE_SOURCE_DIR}
                     ${TARNWICK_LINUX_BUILD_DIR} ${CMAKE_BINARY_DIR}/guest-suites.txt ${TARNWICK_GUEST_RESULTS}
                     ${TARNWICK_GUEST_SECONDS} ${TARNWICK_GUEST_SUITE_SECONDS})
    # Room for making the guest too, when the machine has none yet.
    math(EXPR fixtureSeconds "${TARNWICK_GUEST_SECONDS} + 1800")
    set_tests_properties(windows32-guest PROPERTIES
                         FIXTURES_SETUP windows32-guest TIMEOUT ${fixtureSeconds})
endif()
