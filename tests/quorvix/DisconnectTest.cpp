// Disconnect while other threads use the handle: once it has returned,
// nothing more is sent on that connection.
#include "QuorvixLibrary.h"
#include "SimulatedDevice.h"

#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using tarnwick::SimulatedDevice;

TEST(Disconnect, CallsWaitingForTheHandleSendNothingAfterwards) {
    // Slow enough answers that the first call still waits for its reply while
    // the others queue behind it.
    constexpr auto AnswerDelay = 400ms;
    SimulatedDevice device({"--delay-ms", std::to_string(AnswerDelay.count())});
    const std::uint32_t handle = ConnectA(device.hostText().c_str(), 0);
    ASSERT_NE(handle, 0u);

    std::uint32_t inFlight = 0;
    std::thread first([&] { inFlight = ADC_SetRangeCal(handle, 0, 2.0, 0.0); });
    std::this_thread::sleep_for(AnswerDelay / 4);
    std::vector<std::uint32_t> waiting(3, 0);
    std::vector<std::thread> waiters;
    for (std::size_t i = 0; i < waiting.size(); ++i) {
        waiters.emplace_back([&, i] {
            waiting[i] = ADC_SetRangeCal(handle, static_cast<std::int32_t>(i + 1), 3.0, 0.0);
        });
    }
    std::this_thread::sleep_for(AnswerDelay / 4);
    Disconnect(handle);
    const auto disconnected = std::chrono::steady_clock::now();
    first.join();
    for (auto& waiter : waiters) {
        waiter.join();
    }

    // The call in the middle of its exchange ends at once, its outcome
    // unknown; the ones still waiting never sent.
    EXPECT_EQ(inFlight, quorvix::ErrorConnectionLost);
    EXPECT_LT(std::chrono::steady_clock::now() - disconnected, AnswerDelay);
    for (const std::uint32_t status : waiting) {
        EXPECT_EQ(status, quorvix::ErrorNoConnection);
    }
    // Only the first request reached the device.
    std::this_thread::sleep_for(AnswerDelay * 2);
    EXPECT_EQ(device.stop(), 0);
    for (const std::string& line : device.writes()) {
        EXPECT_TRUE(line.starts_with("range=0 ")) << line;
    }
}

} // namespace
