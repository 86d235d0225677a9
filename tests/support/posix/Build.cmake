# The device as a child of the test, and what a process holds, which the
# resource tests and the benchmarks count.
target_sources(tarnwick-test-support PRIVATE
    LibraryConnection.cpp LibraryConnection.h
    posix/ProcessResources.h posix/ProcessResources.cpp
    posix/ProcessStatus.h posix/ArgumentVector.h
    RawWireClient.cpp RawWireClient.h
    RecordingWindow.h)
target_compile_definitions(tarnwick-test-support
    PRIVATE QUORVIX_SIM_PATH="$<TARGET_FILE:quorvix-sim>")
find_package(Threads REQUIRED)
target_link_libraries(tarnwick-test-support PUBLIC tarnwick-link quorvix-wire Threads::Threads)
add_dependencies(tarnwick-test-support quorvix-sim)

# Runs the Linux quorvix-sim for the Windows tests under Wine, which can
# start it but not read its pipes or signal it (DeviceLeash.cpp).
add_executable(device-leash DeviceLeash.cpp posix/ProcessResources.cpp posix/ProcessRun.cpp)
target_include_directories(device-leash PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}
                                                ${CMAKE_CURRENT_SOURCE_DIR}/posix)
tarnwick_warnings(device-leash)
add_test(NAME device-leash-stops-its-group
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/DeviceLeashCheck.sh $<TARGET_FILE:device-leash>)
set_tests_properties(device-leash-stops-its-group PROPERTIES TIMEOUT 60)
