// The table of device faults (DeviceFaults.h) met by the Win32 window through
// its buttons, against the Linux quorvix-sim: each fault ends in the same
// caption, button spot and bounded wait as in the Qt window, no error box
// comes up, and Connect works again afterwards.
#include "DeviceFaults.h"
#include "Win32WindowDriver.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace tarnwick {

// A fault by its name in test output.
void PrintTo(const ConnectFault& fault, std::ostream* out) {
    *out << fault.name;
}
void PrintTo(const UpdateFault& fault, std::ostream* out) {
    *out << fault.name;
}

namespace test {
namespace {

class ConnectFaultTest : public testing::TestWithParam<ConnectFault> {};
class UpdateFaultTest : public testing::TestWithParam<UpdateFault> {};

TEST_P(ConnectFaultTest, CaptionAndButtonsAsInTheTable) {
    Win32WindowDriver window;
    EXPECT_EQ(meetConnectFault(window, GetParam()), Mismatches{});
    EXPECT_EQ(connectWorksAgain(window), Mismatches{});
    EXPECT_TRUE(window.errorBoxes.empty()) << "a library failure is no error box's business";
}

TEST_P(UpdateFaultTest, CaptionAndButtonsAsInTheTable) {
    Win32WindowDriver window;
    EXPECT_EQ(meetUpdateFault(window, GetParam()), Mismatches{});
    EXPECT_EQ(connectWorksAgain(window), Mismatches{});
    EXPECT_TRUE(window.errorBoxes.empty()) << "a library failure is no error box's business";
}

INSTANTIATE_TEST_SUITE_P(Table, ConnectFaultTest, testing::ValuesIn(connectFaults()),
                         rowName<ConnectFault>);
INSTANTIATE_TEST_SUITE_P(Table, UpdateFaultTest, testing::ValuesIn(updateFaults()),
                         rowName<UpdateFault>);

} // namespace
} // namespace test
} // namespace tarnwick
