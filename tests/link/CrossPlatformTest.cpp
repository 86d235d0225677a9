// The procedures through the Windows Quorvix.dll, under Wine, against the
// Linux quorvix-sim on a loopback port: the pairing a technician has who runs
// Tarnwick.exe against a device, with every bit checked in the device's
// lines.
#include "CalibrationLink.h"
#include "DeviceTimes.h"
#include "Quorvix.h"
#include "QuorvixLibrary.h"
#include "RangeTable.h"
#include "RecordingWindow.h"
#include "RefusingPort.h"
#include "SimulatedDevice.h"

#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>
#include <windows.h>

namespace tarnwick {
namespace {

// A device with range 7 failing with the largest status.
class CrossPlatformTest : public ::testing::Test {
protected:
    SimulatedDevice device{{"--fail", "7=4294967295"}};
    RecordingWindow window{device.hostText()};
    CalibrationLink link{window};
};

TEST_F(CrossPlatformTest, TypedEntriesArriveBitForBitAndTheDeviceStatusComesBackUnsigned) {
    link.connect();
    ASSERT_NE(link.deviceHandle(), 0u) << window.status;
    EXPECT_EQ(window.status, "Tarnwick");

    window.scaleTexts = {"2.5e-3", "-0", "  12.75  ", "1e-310", ".5", "5.", "1E+2", "1e308"};
    window.offsetTexts = {"-0.00042", "0",
                          "1e-400",   "-1.7976931348623157e308",
                          "0e4999",   "4.9406564584124654e-324",
                          "-.",       "12345678901234567890"};
    link.update();

    // Each pattern as IEEE 754 bits, independent of how either side prints.
    const std::vector<std::string> expected = {
        "range=0 scale=3f647ae147ae147b offset=bf3b866e43aa79bc result=0",
        "range=1 scale=8000000000000000 offset=0000000000000000 result=0",
        "range=2 scale=4029800000000000 offset=0000000000000000 result=0",
        "range=3 scale=000012688b70e62b offset=ffefffffffffffff result=0",
        "range=4 scale=3fe0000000000000 offset=0000000000000000 result=0",
        "range=5 scale=4014000000000000 offset=0000000000000001 result=0",
        "range=6 scale=4059000000000000 offset=8000000000000000 result=0",
        "range=7 scale=7fe1ccf385ebc8a0 offset=43e56a95319d63e1 result=4294967295",
    };
    EXPECT_EQ(device.waitForWrites(expected.size()), expected);
    EXPECT_EQ(window.status, "Error 4294967295 from ADC_SetRangeCal.");

    // Closed: the next Update reaches nothing and says so with the library's code.
    link.disconnect();
    link.update();
    EXPECT_EQ(window.status,
              "Error " + std::to_string(quorvix::ErrorNoConnection) + " from ADC_SetRangeCal.");
    // Stopped, the device has told every line it printed: none came after.
    device.stop();
    EXPECT_EQ(device.writes(), expected);
}

TEST_F(CrossPlatformTest, FailedConnectGivesTheWinsockCode) {
    const RefusingPort refusing;
    const struct {
        std::string host;
        DWORD code;
    } cases[] = {
        {"", WSAEINVAL},
        {"192.168.001.010", WSAEINVAL},
        {"127.0.0.1:65536", WSAEINVAL},
        {"[fe80::1]", WSAEINVAL},
        {"[fe80::1%no-such-interface]", WSAHOST_NOT_FOUND},
        {refusing.hostText(), WSAECONNREFUSED},
    };
    for (const auto& [host, code] : cases) {
        window.hostText = host;
        link.connect();
        EXPECT_EQ(link.deviceHandle(), 0u) << host;
        EXPECT_EQ(window.status, "Error " + std::to_string(code) + " from Connect.") << host;
        EXPECT_TRUE(window.connectVisible) << host;
    }
}

// The socket layer's waits on Winsock: the reply time-out armed on the socket
// ends a call to a device that answers too late, and Disconnect from another
// thread wakes a call blocked in its receive at once, instead of leaving it
// to that time-out. The device greets in time and answers too late.
TEST(CrossPlatformLibraryTest, LateAnswerTimesOutAndDisconnectWakesABlockedCall) {
    const SimulatedDevice device({"--delay-ms", std::to_string(LateReplyDelayMs)});
    const std::string host = device.hostText();

    const std::uint32_t late = ConnectA(host.c_str(), 0);
    ASSERT_NE(late, 0u) << "last error " << GetLastError();
    EXPECT_EQ(ADC_SetRangeCal(late, 0, 1.0, 0.0), quorvix::ErrorTimeout);
    EXPECT_EQ(ADC_SetRangeCal(late, 1, 1.0, 0.0), quorvix::ErrorConnectionLost);
    Disconnect(late);

    const std::uint32_t woken = ConnectA(host.c_str(), 0);
    ASSERT_NE(woken, 0u) << "last error " << GetLastError();
    std::uint32_t result = 0;
    std::thread call([&] { result = ADC_SetRangeCal(woken, 2, 1.0, 0.0); });
    // Long enough for the call to be inside its receive, well short of the
    // reply time-out.
    std::this_thread::sleep_for(std::chrono::milliseconds(quorvix::ReplyTimeoutMs / 8));
    Disconnect(woken);
    call.join();
    EXPECT_EQ(result, quorvix::ErrorConnectionLost)
        << "a call woken by Disconnect reports the lost connection, not the time-out";
}

// The device fixture under Wine does what it does on Linux: it measures the
// device, stops it and reports how it ended, and runs quorvix-sim once for its
// command line, killing a run that does not end.
TEST(CrossPlatformDeviceTest, TheLinuxDeviceIsMeasuredStoppedAndRunOnce) {
    SimulatedDevice device;
    EXPECT_GT(device.residentKiB(), 0u);
    EXPECT_EQ(device.stop(), 0);
    EXPECT_EQ(device.residentKiB(), 0u);

    const auto help = runSimulator({"--help"});
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_NE(help.out.find("Usage: quorvix-sim"), std::string::npos) << help.out;
    EXPECT_EQ(help.err, "");

    const auto bad = runSimulator({"--bogus"});
    EXPECT_EQ(bad.exitStatus, 2);
    EXPECT_NE(bad.err, "");

    const int linuxKill = 9;
    const auto endless = runSimulator({"--listen", "127.0.0.1:0"}, std::chrono::seconds(2));
    EXPECT_EQ(endless.exitStatus, 128 + linuxKill);
    EXPECT_EQ(endless.out.rfind("listening on 127.0.0.1:", 0), 0u) << endless.out;
}

} // namespace
} // namespace tarnwick
