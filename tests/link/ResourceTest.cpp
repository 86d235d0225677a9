// A technician connects and updates all day: ten thousand of each must leave
// no socket and no memory behind.
#include "CalibrationLink.h"
#include "OpenDescriptors.h"
#include "RangeTable.h"
#include "RecordingWindow.h"
#include "SimulatedDevice.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <malloc.h>
#include <string>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARNWICK_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TARNWICK_ASAN 1
#endif
#ifdef TARNWICK_ASAN
#include <sanitizer/allocator_interface.h>
#endif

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
[[maybe_unused]] constexpr long ResidentSlack = 1024 * 1024; // not checked under ASan

// Bytes the allocator has handed out and not yet taken back.
std::size_t heapInUse() {
#ifdef TARNWICK_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

long residentBytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return resident * ::sysconf(_SC_PAGESIZE);
}

struct Usage {
    std::size_t descriptors;
    std::size_t heap;
    long resident;
};

Usage usage() {
    return {openDescriptors(), heapInUse(), residentBytes()};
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
#ifndef TARNWICK_ASAN
        // Under the address sanitizer freed memory is held back on purpose, so
        // only the heap count above says something there.
        EXPECT_LT(after.resident, before.resident + ResidentSlack)
            << "resident memory grew by " << (after.resident - before.resident) << " bytes";
#endif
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
