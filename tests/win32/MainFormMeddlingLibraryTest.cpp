// The Win32 window in front of a device library that changes the
// floating-point unit in each of its calls (tests/meddling-library, the
// Quorvix.dll beside this program): the table of such libraries
// (DeviceFaults.h) through the window's buttons, against the Linux
// quorvix-sim. Typed entries reach the device bit for bit, an entry too large
// for a double gets its error box, the program runs on, and after every click
// the unit is the program's again.
#include "DeviceFaults.h"
#include "Win32WindowDriver.h"

#include <gtest/gtest.h>
#include <ostream>

namespace tarnwick {

void PrintTo(const LibraryMeddling& meddling, std::ostream* out) {
    *out << meddling.name;
}

namespace test {
namespace {

// Otherwise the table would prove nothing: the Quorvix.dll in this process is
// the meddling one.
TEST(MeddlingLibrary, IsTheOneLoaded) {
    EXPECT_TRUE(meddlingLibraryIsLoaded());
}

class MeddlingLibraryTest : public testing::TestWithParam<LibraryMeddling> {};

TEST_P(MeddlingLibraryTest, GoesUnnoticedByTheWindow) {
    Win32WindowDriver window;
    EXPECT_EQ(meetMeddlingLibrary(window, GetParam()), Mismatches{});
}

INSTANTIATE_TEST_SUITE_P(Table, MeddlingLibraryTest, testing::ValuesIn(libraryMeddlings()),
                         rowName<LibraryMeddling>);

} // namespace
} // namespace test
} // namespace tarnwick
