# Our Quorvix.dll and the program that binds it, read without running them:
# the exports and imports the device's own 32-bit DLL must match.
add_test(NAME quorvix-library-check
         COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DLIBRARY=$<TARGET_FILE:quorvix>
                 -DPROGRAM=$<TARGET_FILE:tarnwick> -P ${CMAKE_CURRENT_SOURCE_DIR}/LibraryCheck.cmake)
# The library's own tests through Quorvix.dll, under Wine against the
# Linux quorvix-sim: what a reply that goes wrong gives, and the numeric
# host texts, as for libquorvix.so.
add_executable(quorvix-dll-tests ReplyFaultTest.cpp NumericAddressTest.cpp)
set_target_properties(quorvix-dll-tests PROPERTIES
                      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
target_link_libraries(quorvix-dll-tests PRIVATE
    tarnwick-test-support quorvix quorvix-wire GTest::gtest_main)
tarnwick_standin_beside(quorvix-beside-dll-tests ${CMAKE_CURRENT_BINARY_DIR} quorvix-dll-tests)
tarnwick_warnings(quorvix-dll-tests)
tarnwick_add_windows_test(quorvix-dll-tests)
if(TARNWICK_RUN_WINDOWS_TESTS)
    # The other way round: the Linux build's libquorvix.so, through its
    # quorvix-write-ranges, against quorvix-sim.exe under Wine.
    add_test(NAME quorvix-sim-exe-round-trip
             COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/sim-exe-round-trip.sh ${TARNWICK_WINE_DIR}
                     $<TARGET_FILE:quorvix-sim>
                     ${TARNWICK_LINUX_BUILD_DIR}/tests/quorvix/quorvix-write-ranges
                     ${CMAKE_CURRENT_BINARY_DIR}/sim-exe-round-trip)
    set_tests_properties(quorvix-sim-exe-round-trip PROPERTIES
                         FIXTURES_REQUIRED wine-session TIMEOUT 60)
elseif(TARNWICK_WINDOWS_TESTS_IN_GUEST)
    # Its FIFO in the guest's own /tmp: the share holds none.
    tarnwick_add_guest_suite(command quorvix-sim-exe-round-trip ${CMAKE_CURRENT_BINARY_DIR}
        ${CMAKE_CURRENT_SOURCE_DIR}/sim-exe-round-trip.sh @WINE_DIR@
        $<TARGET_FILE:quorvix-sim>
        ${TARNWICK_LINUX_BUILD_DIR}/tests/quorvix/quorvix-write-ranges
        /tmp/sim-exe-round-trip)
endif()
