// A technician connects and updates all day: ten thousand of each must leave
// no socket and no memory behind.
#include "CalibrationLink.h"
#include "ProcessResources.h"
#include "RangeTable.h"
#include "RecordingWindow.h"
#include "SimulatedDevice.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace tarnwick {
namespace {

constexpr int Cycles = 10000;
// A multiple of the 500 steps after which device lines are drained.
constexpr int WarmUp = 500;
// Heap bytes in use may move by a little (a thread's buffer, a grown table),
// but a leak of even 8 bytes per cycle would add 80 KB.
constexpr std::size_t HeapSlack = 48 * 1024;
// Resident memory moves by whole pages; a leaked 4-KiB buffer per cycle would
// add 40 MB.
constexpr std::size_t ResidentSlack = 1024 * 1024; // not checked under ASan

struct Usage {
    std::size_t descriptors;
    std::size_t heap;
    std::size_t resident;
};

Usage usage() {
    return {openDescriptors(), heapBytesInUse(), residentBytes()};
}

class ResourceTest : public ::testing::Test {
protected:
    SimulatedDevice device;
    RecordingWindow window;
    CalibrationLink link{window};

    // Runs `step` WarmUp times, then Cycles times, and checks that the second
    // run left nothing behind. `linesPerStep` device lines are drained as they
    // come, so the test's own record of them does not count.
    void expectNoGrowth(const std::function<void()>& step, std::size_t linesPerStep) {
        const auto run = [&](int times) {
            for (int i = 1; i <= times; ++i) {
                step();
                if (linesPerStep != 0 && i % 500 == 0) {
                    ASSERT_EQ(device.waitForWrites(500 * linesPerStep).size(), 500 * linesPerStep);
                    device.clearWrites();
                }
            }
        };
        run(WarmUp);
        const Usage before = usage();
        run(Cycles);
        const Usage after = usage();

        EXPECT_EQ(after.descriptors, before.descriptors);
        EXPECT_LT(after.heap, before.heap + HeapSlack)
            << "heap grew by " << (after.heap - before.heap) << " bytes";
        // Under the address sanitizer freed memory is held back on purpose, so
        // only the heap count above says something there.
        if (!addressSanitizerBuild()) {
            EXPECT_LT(after.resident, before.resident + ResidentSlack)
                << "resident memory grew by "
                << static_cast<long long>(after.resident) - static_cast<long long>(before.resident)
                << " bytes";
        }
    }
};

TEST_F(ResourceTest, ConnectAndDisconnectLeaveNothingBehind) {
    window.hostText = device.hostText();
    expectNoGrowth(
        [&] {
            link.connect();
            ASSERT_NE(link.deviceHandle(), 0u) << window.status;
            link.disconnect();
            window.calls.clear();
        },
        0);
}

TEST_F(ResourceTest, UpdatesLeaveNothingBehind) {
    window.hostText = device.hostText();
    link.connect();
    ASSERT_NE(link.deviceHandle(), 0u) << window.status;
    expectNoGrowth(
        [&] {
            link.update();
            ASSERT_EQ(window.status, "Tarnwick");
            window.calls.clear();
        },
        RangeCount);
    link.disconnect();
}

} // namespace
} // namespace tarnwick
