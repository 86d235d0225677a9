# Writes ranges through libquorvix.so from the command line, for the Windows
# build's test against its quorvix-sim.exe under Wine.
add_executable(quorvix-write-ranges WriteRanges.cpp)
target_link_libraries(quorvix-write-ranges PRIVATE quorvix)
tarnwick_warnings(quorvix-write-ranges)

add_executable(quorvix-tests
    WireTest.cpp
    LibraryTest.cpp
    SimulatorTest.cpp
    LoadTest.cpp
    DisconnectTest.cpp
    ReplyFaultTest.cpp
    NumericAddressTest.cpp
    SimulatorRobustnessTest.cpp)
target_link_libraries(quorvix-tests PRIVATE
    quorvix quorvix-wire tarnwick-test-support GTest::gtest_main)
tarnwick_warnings(quorvix-tests)
gtest_discover_tests(quorvix-tests DISCOVERY_MODE PRE_TEST)

# Name lookups, addresses and the device's memory, in a network namespace of
# the program's own with its own name server (needs root).
add_executable(quorvix-network-tests
    PrivateNetworkMain.cpp
    PrivateNetwork.cpp PrivateNetwork.h
    SilentNameServer.cpp SilentNameServer.h
    NameLookupTest.cpp
    AddressTest.cpp
    SimulatorMemoryTest.cpp)
target_link_libraries(quorvix-network-tests PRIVATE
    quorvix quorvix-client tarnwick-test-support GTest::gtest)
tarnwick_warnings(quorvix-network-tests)
gtest_discover_tests(quorvix-network-tests DISCOVERY_MODE PRE_TEST)

# Counts the system calls of the library by standing in for the C library's
# own functions, so it is a program of its own.
add_executable(quorvix-syscall-tests SystemCallCountTest.cpp)
target_link_libraries(quorvix-syscall-tests PRIVATE
    quorvix tarnwick-test-support GTest::gtest_main ${CMAKE_DL_LIBS})
tarnwick_warnings(quorvix-syscall-tests)
gtest_discover_tests(quorvix-syscall-tests DISCOVERY_MODE PRE_TEST)
