// The test program whose tests run in a private network namespace.
#include "PrivateNetwork.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Entered before any test starts a thread, so that every thread runs in it.
    testing::AddGlobalTestEnvironment(new tarnwick::PrivateNetwork);
    return RUN_ALL_TESTS();
}
