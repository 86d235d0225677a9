# Built for Windows: the calibration core on its 80-bit long double, and the
# procedures through Quorvix.dll.
target_compile_definitions(calibration-tests PRIVATE WIN32_LEAN_AND_MEAN NOMINMAX)
# The procedures through our Quorvix.dll against the Linux quorvix-sim on a
# loopback port: Wine uses the host's sockets.
add_executable(cross-platform-tests CrossPlatformTest.cpp)
set_target_properties(cross-platform-tests PROPERTIES
                      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
target_link_libraries(cross-platform-tests PRIVATE tarnwick-test-support GTest::gtest_main)
tarnwick_standin_beside(quorvix-beside-cross-platform-tests ${CMAKE_CURRENT_BINARY_DIR}
                        cross-platform-tests)
tarnwick_warnings(cross-platform-tests)
tarnwick_add_windows_test(cross-platform-tests)
