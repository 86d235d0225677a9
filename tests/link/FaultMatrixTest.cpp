// Devices that fail in every way the library knows of, driven through Connect
// and Update: each fault must end in its own status text, within the library's
// time-outs, with the buttons in a usable state, and leave Connect working.
#include "CalibrationLink.h"
#include "RangeTable.h"
#include "RecordingWindow.h"
#include "SimulatedDevice.h"

#include <cerrno>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tarnwick {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The library's documented time-outs, with room for a loaded machine. A call
// that blocks past these has hung.
constexpr auto ConnectBound = 3000ms + 1500ms;
constexpr auto UpdateBound = 2000ms + 1500ms;

struct ConnectFault {
    const char* name;
    std::vector<std::string> deviceArgs;
    int expectedErrno;
};

struct UpdateFault {
    const char* name;
    std::vector<std::string> deviceArgs;
    std::string expectedStatus;
    // Writes the device answers before the fault shows.
    std::size_t answeredWrites;
};

std::chrono::milliseconds timed(const std::function<void()>& action) {
    const auto start = Clock::now();
    action();
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

// After any fault, a healthy device must be reachable with the same link.
void expectConnectWorksAgain(RecordingWindow& window, CalibrationLink& link) {
    if (link.deviceHandle() != 0) {
        link.disconnect();
    }
    SimulatedDevice healthy;
    window.hostText = healthy.hostText();
    link.connect();
    ASSERT_NE(link.deviceHandle(), 0u) << window.status;
    link.update();
    EXPECT_EQ(window.status, "Tarnwick");
    EXPECT_EQ(healthy.waitForWrites(RangeCount).size(), std::size_t(RangeCount));
    link.disconnect();
}

TEST(FaultMatrix, ConnectFaultsReportErrnoWithinTheTimeOut) {
    const std::vector<ConnectFault> faults = {
        {"never greets", {"--fault", "no-greeting"}, ETIMEDOUT},
        {"wrong protocol version", {"--fault", "bad-version"}, EPROTO},
    };
    for (const ConnectFault& fault : faults) {
        SCOPED_TRACE(fault.name);
        RecordingWindow window;
        CalibrationLink link(window);
        SimulatedDevice device(fault.deviceArgs);
        window.hostText = device.hostText();

        const auto blocked = timed([&] { link.connect(); });

        EXPECT_EQ(window.status, "Error " + std::to_string(fault.expectedErrno) + " from Connect.");
        EXPECT_EQ(link.deviceHandle(), 0u);
        EXPECT_TRUE(window.connectVisible);
        EXPECT_FALSE(window.disconnectVisible);
        EXPECT_LT(blocked, ConnectBound);
        expectConnectWorksAgain(window, link);
    }
}

TEST(FaultMatrix, NothingListeningFailsAtOnce) {
    RecordingWindow window;
    CalibrationLink link(window);
    {
        SimulatedDevice gone;
        window.hostText = gone.hostText();
    }

    const auto blocked = timed([&] { link.connect(); });

    EXPECT_EQ(window.status, "Error " + std::to_string(ECONNREFUSED) + " from Connect.");
    EXPECT_TRUE(window.connectVisible);
    EXPECT_LT(blocked, ConnectBound);
    expectConnectWorksAgain(window, link);
}

TEST(FaultMatrix, UpdateFaultsReportTheFirstCodeAndStillTryEveryRange) {
    const std::vector<UpdateFault> faults = {
        {"slower than the reply time-out",
         {"--delay-ms", "2300"},
         "Error 60004 from ADC_SetRangeCal.",
         0},
        {"drops before the first write",
         {"--close-after", "0"},
         "Error 60003 from ADC_SetRangeCal.",
         0},
        {"drops after three writes",
         {"--close-after", "3"},
         "Error 60003 from ADC_SetRangeCal.",
         3},
        {"drops after seven writes",
         {"--close-after", "7"},
         "Error 60003 from ADC_SetRangeCal.",
         7},
        {"answers garbage", {"--fault", "garbage-reply"}, "Error 60005 from ADC_SetRangeCal.", 0},
        {"answers too much",
         {"--fault", "oversized-reply"},
         "Error 60005 from ADC_SetRangeCal.",
         1},
        {"fails chosen ranges",
         {"--fail", "1=42", "--fail", "6=4294967295"},
         "Error 42 from ADC_SetRangeCal.",
         8},
    };
    for (const UpdateFault& fault : faults) {
        SCOPED_TRACE(fault.name);
        RecordingWindow window;
        CalibrationLink link(window);
        SimulatedDevice device(fault.deviceArgs);
        window.hostText = device.hostText();
        link.connect();
        ASSERT_NE(link.deviceHandle(), 0u) << window.status;
        window.calls.clear();

        const auto blocked = timed([&] { link.update(); });

        EXPECT_EQ(window.status, fault.expectedStatus);
        EXPECT_LT(blocked, UpdateBound);
        // Every range was read and so attempted, even after the fault.
        EXPECT_EQ(window.calls.size(), std::size_t(2 * RangeCount + 1));
        EXPECT_EQ(window.calls[2 * RangeCount - 2], "read offset 7");
        // The device saw the writes before the fault, and the connection
        // state is still the user's to change.
        EXPECT_GE(device.waitForWrites(fault.answeredWrites).size(), fault.answeredWrites);
        EXPECT_FALSE(window.connectVisible);
        EXPECT_TRUE(window.disconnectVisible);
        expectConnectWorksAgain(window, link);
    }
}

} // namespace
} // namespace tarnwick
