// What ADC_SetRangeCal answers when its reply goes wrong: one code per fault,
// whatever the system's sockets report. The same tests run against
// libquorvix.so here and against Quorvix.dll under Wine (quorvix-dll-tests),
// each time with the Linux quorvix-sim or a device played by the test.
#include "QuorvixLibrary.h"
#include "QuorvixWire.h"
#include "ScriptedDevice.h"
#include "SimulatedDevice.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using tarnwick::ScriptedDevice;
using tarnwick::SimulatedDevice;
using Clock = std::chrono::steady_clock;

// What the device's part of a reply is: three bytes of the magic.
constexpr std::size_t PartOfAReply = 3;

std::uint32_t connectOrFail(const std::string& host) {
    const std::uint32_t handle = ConnectA(host.c_str(), 0);
    EXPECT_NE(handle, 0u) << "cannot connect to " << host;
    return handle;
}

TEST(ReplyFaults, AReplyToAnEarlierWriteIsABadReplyAndBreaksTheConnection) {
    // Answers 40 ms after each write, and the first again 20 ms after
    // itself: the duplicate comes alone, while the second write waits.
    SimulatedDevice device({"--delay-ms", "40", "--fault", "late-duplicate"});
    const std::uint32_t handle = connectOrFail(device.hostText());

    EXPECT_EQ(ADC_SetRangeCal(handle, 0, 1.0, 0.0), 0u);
    EXPECT_EQ(ADC_SetRangeCal(handle, 1, 1.0, 0.0), quorvix::ErrorBadReply);
    EXPECT_EQ(ADC_SetRangeCal(handle, 2, 1.0, 0.0), quorvix::ErrorConnectionLost);
    Disconnect(handle);
}

TEST(ReplyFaults, AReplySentBeforeTheWriteIsABadReplyAndBreaksTheConnection) {
    // The device sends a reply that nothing asked for, numbered as the first
    // write of a connection that counts from 1 would be, then refuses range 0
    // when it comes. Taken for that write's answer, it would report range 0
    // written.
    for (const char* fault : {"reply-with-greeting", "reply-after-greeting"}) {
        SCOPED_TRACE(fault);
        SimulatedDevice device({"--fault", fault, "--fail", "0=7"});
        const std::uint32_t handle = connectOrFail(device.hostText());

        EXPECT_EQ(ADC_SetRangeCal(handle, 0, 1.0, 0.0), quorvix::ErrorBadReply);
        EXPECT_EQ(device.waitForWrites(1), std::vector{SimulatedDevice::writeLine(0, 1.0, 0.0, 7)});
        EXPECT_EQ(ADC_SetRangeCal(handle, 1, 1.0, 0.0), quorvix::ErrorConnectionLost);
        Disconnect(handle);
        // The second write never went out.
        device.stop();
        EXPECT_EQ(device.writes().size(), 1u);
    }
}

TEST(ReplyFaults, EachConnectionNumbersItsWritesFromAStartOfItsOwn) {
    // A whole reply to each client's write, then an orderly end.
    ScriptedDevice device(quorvix::wire::ReplySize, ScriptedDevice::Then::Close, 2);
    for (int connection = 0; connection < 2; ++connection) {
        const std::uint32_t handle = connectOrFail(device.hostText());
        EXPECT_EQ(ADC_SetRangeCal(handle, 0, 1.0, 0.0), 0u);
        Disconnect(handle);
    }
    const std::vector<std::uint32_t> numbers = device.requestNumbers();
    ASSERT_EQ(numbers.size(), 2u);
    EXPECT_NE(numbers[0], numbers[1]) << "a device could name the next connection's first write";
}

TEST(ReplyFaults, AnEndInTheMiddleOfAReplyHasOneCodeForEachKindOfEnd) {
    const struct {
        const char* name;
        ScriptedDevice::Then then;
        std::uint32_t code;
    } cases[] = {
        // A reset loses the connection, however much of the reply came first.
        {"reset", ScriptedDevice::Then::Reset, quorvix::ErrorConnectionLost},
        // An orderly end leaves a reply cut short: not a reply.
        {"close", ScriptedDevice::Then::Close, quorvix::ErrorBadReply},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedDevice device(PartOfAReply, c.then);
        const std::uint32_t handle = connectOrFail(device.hostText());
        EXPECT_EQ(ADC_SetRangeCal(handle, 0, 1.0, 0.0), c.code);
        EXPECT_TRUE(device.waitUntilReplied(0ms)) << "the call ended before the part came";
        EXPECT_EQ(ADC_SetRangeCal(handle, 1, 1.0, 0.0), quorvix::ErrorConnectionLost);
        Disconnect(handle);
    }
}

TEST(ReplyFaults, DisconnectWakingACallHalfwayThroughItsReplyIsConnectionLost) {
    ScriptedDevice device(PartOfAReply, ScriptedDevice::Then::Hold);
    const std::uint32_t handle = connectOrFail(device.hostText());

    std::uint32_t result = 0;
    std::thread call([&] { result = ADC_SetRangeCal(handle, 0, 1.0, 0.0); });
    ASSERT_TRUE(device.waitUntilReplied(std::chrono::milliseconds(quorvix::ReplyTimeoutMs)));
    // Time for the call to take the part and wait for the rest, well short of
    // the reply time-out.
    std::this_thread::sleep_for(ScriptedDevice::EndDelay);
    const auto disconnected = Clock::now();
    Disconnect(handle);
    call.join();

    EXPECT_EQ(result, quorvix::ErrorConnectionLost);
    EXPECT_LT(Clock::now() - disconnected, std::chrono::milliseconds(quorvix::ReplyTimeoutMs / 2))
        << "woken by Disconnect, not by the time-out";
}

} // namespace
