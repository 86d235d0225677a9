# The core-only build has neither the device library nor the test support.
if(NOT TARNWICK_CORE_ONLY)
    # The procedures against the simulated device, with the recording window.
    add_executable(link-tests
        CalibrationButtonsTest.cpp
        CalibrationLinkTest.cpp
        FaultMatrixTest.cpp
        ResourceTest.cpp)
    target_link_libraries(link-tests PRIVATE tarnwick-link tarnwick-test-support GTest::gtest_main)
    tarnwick_warnings(link-tests)
    tarnwick_gtest(link-tests)
endif()
