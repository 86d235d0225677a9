# The Windows tests meet the Linux build's quorvix-sim (TARNWICK_LINUX_SIM),
# started through the device-leash built beside it.
# Lean, so that windows.h, wherever the C++ library includes it, leaves
# winsock.h out of the way of winsock2.h.
target_compile_definitions(tarnwick-test-support PRIVATE WIN32_LEAN_AND_MEAN
    QUORVIX_SIM_PATH="${TARNWICK_LINUX_SIM}")
# Public: the tests' bridge to Debian's ssh-keygen starts the leash too.
target_compile_definitions(tarnwick-test-support PUBLIC
    DEVICE_LEASH_PATH="${TARNWICK_LINUX_BUILD_DIR}/tests/support/device-leash")
target_link_libraries(tarnwick-test-support PUBLIC tarnwick-link quorvix quorvix-wire ws2_32)
