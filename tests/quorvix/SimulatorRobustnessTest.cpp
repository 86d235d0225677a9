// quorvix-sim against readers and clients that misbehave: output nobody reads,
// a client that never reads its replies, clients that half-close or vanish,
// and more idle connections than it has room for.
#include "QuorvixLibrary.h"
#include "QuorvixWire.h"
#include "RawWireClient.h"
#include "SimulatedDevice.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tarnwick {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace wire = quorvix::wire;

// Output that the test reads only when it chooses, in the smallest pipe: a
// few dozen lines fill it.
DeviceSetup unreadOutput() {
    DeviceSetup setup;
    setup.outputPipeBytes = 4096;
    setup.testReadsOutput = true;
    return setup;
}

// A write of `scale` to `range`, offset 0.
wire::RequestBytes writeRequest(std::int32_t range, double scale) {
    return wire::encodeRequest({range, scale, 0.0});
}

// ---- Output that nobody reads -------------------------------------------

TEST(SimulatorRobustness, UnreadOutputNeitherStallsNewClientsNorDelaysSignals) {
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(signal));
        SimulatedDevice device({}, unreadOutput());
        RawWireClient flood(device.port());
        ASSERT_TRUE(flood.readGreeting());
        for (int i = 0; i < 200; ++i) {
            ASSERT_TRUE(flood.trySend(writeRequest(i % wire::RangeCount, i)));
        }
        std::this_thread::sleep_for(200ms);
        ASSERT_GT(device.unreadOutputBytes(), 4000u) << "the output should be full by now";

        // A new client is still greeted at once.
        const auto start = Clock::now();
        const std::uint32_t handle = ConnectA(device.hostText().c_str(), 0);
        EXPECT_NE(handle, 0u) << std::strerror(errno);
        EXPECT_LT(Clock::now() - start, 1s);
        Disconnect(handle);

        // The signal ends the device however full its output is: it means to
        // within 100 ms; a stuck device would take for ever.
        EXPECT_EQ(device.stop(signal, 1s), 0);
    }
}

TEST(SimulatorRobustness, AnswersWaitForTheirLinesAndNoLineIsLostWhenTheReaderReturns) {
    constexpr int Requests = 200;
    SimulatedDevice device({}, unreadOutput());
    RawWireClient client(device.port());
    ASSERT_TRUE(client.readGreeting());
    for (int i = 0; i < Requests; ++i) {
        ASSERT_TRUE(client.trySend(writeRequest(i % wire::RangeCount, i)));
    }
    std::this_thread::sleep_for(200ms);

    // Nothing is answered whose line has not been written.
    const std::size_t lineSize = SimulatedDevice::writeLine(0, 0.0, 0.0).size() + 1;
    const std::size_t linesWritten = device.unreadOutputBytes() / lineSize;
    const std::size_t answered = client.read(Requests * wire::ReplySize, 200ms).size();
    EXPECT_LT(linesWritten, std::size_t{Requests});
    EXPECT_LE(answered, linesWritten * wire::ReplySize);

    // The reader comes back: every line, in order, and then every answer.
    const auto lines = device.readLines(Requests, 5s);
    ASSERT_EQ(lines.size(), std::size_t{Requests});
    for (int i = 0; i < Requests; ++i) {
        EXPECT_EQ(lines[static_cast<std::size_t>(i)],
                  SimulatedDevice::writeLine(i % wire::RangeCount, i, 0.0));
    }
    EXPECT_EQ(answered + client.read(Requests * wire::ReplySize - answered, 5s).size(),
              Requests * wire::ReplySize);
}

// ---- Stored, printed and answered as one ----------------------------------

struct OneStepCase {
    const char* name;
    std::vector<std::string> deviceArgs;
    // Plays the client against the device; returns how many replies it got.
    std::function<std::size_t(SimulatedDevice&)> client;
    std::size_t replies;
    std::size_t lines; // lines for range 2, the range every case writes
};

// What --print-stored says range R holds, as the write line it would have.
std::map<int, std::string> storedAsLines(const std::vector<std::string>& errorLines) {
    std::map<int, std::string> stored;
    for (const std::string& line : errorLines) {
        const auto at = line.find("stored range=");
        if (at != std::string::npos) {
            const std::string rest = line.substr(at + 7);
            stored[rest[6] - '0'] = rest + " result=0";
        }
    }
    return stored;
}

TEST(SimulatorRobustness, AWriteIsStoredPrintedAndAnsweredAsOneStep) {
    const OneStepCase cases[] = {
        {"the library gives up before the answer is due",
         {"--delay-ms", std::to_string(quorvix::ReplyTimeoutMs + 500)},
         [](SimulatedDevice& device) -> std::size_t {
             const std::uint32_t handle = ConnectA(device.hostText().c_str(), 0);
             const std::uint32_t status = ADC_SetRangeCal(handle, 2, 5.0, 0.0);
             Disconnect(handle);
             EXPECT_EQ(status, quorvix::ErrorTimeout);
             // Give the answer time to fall due.
             device.waitForWrites(1, 2s);
             return status == 0 ? 1 : 0;
         },
         0,
         1},
        {"a client half-closes after its request",
         {},
         [](SimulatedDevice& device) -> std::size_t {
             RawWireClient client(device.port());
             EXPECT_TRUE(client.readGreeting());
             EXPECT_TRUE(client.trySend(writeRequest(2, 5.0)));
             client.halfClose();
             const auto reply = client.read(2 * wire::ReplySize, 2s);
             wire::Reply decoded{1, 1};
             EXPECT_EQ(wire::decodeReply(reply.data(), reply.size(), decoded),
                       wire::DecodeResult::Ok);
             EXPECT_EQ(decoded.status, 0u);
             return reply.size() / wire::ReplySize;
         },
         1,
         1},
        {"a client resets before the answer is due",
         {"--delay-ms", "300"},
         [](SimulatedDevice& device) -> std::size_t {
             RawWireClient client(device.port());
             EXPECT_TRUE(client.readGreeting());
             EXPECT_TRUE(client.trySend(writeRequest(2, 5.0)));
             std::this_thread::sleep_for(50ms);
             client.reset();
             std::this_thread::sleep_for(600ms);
             return 0;
         },
         0,
         0},
    };
    for (const OneStepCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.deviceArgs;
        args.push_back("--print-stored");
        SimulatedDevice device(args);
        EXPECT_EQ(c.client(device), c.replies);
        ASSERT_EQ(device.stop(), 0);

        const auto writes = device.writes();
        EXPECT_EQ(writes.size(), c.lines);
        // What the device holds is what its last line for each range says.
        std::map<int, std::string> last;
        for (int range = 0; range < wire::RangeCount; ++range) {
            last[range] = SimulatedDevice::writeLine(range, 1.0, 0.0);
        }
        for (const std::string& line : writes) {
            last[line[6] - '0'] = line;
        }
        EXPECT_EQ(storedAsLines(device.errorLines()), last);
    }
}

// ---- More connections than the device has room for --------------------------

TEST(SimulatorRobustness, ServesAsManyIdleClientsAsItsDescriptorLimitAllows) {
    // More than the 256 of old, well within the machine's usual limit.
    SimulatedDevice roomy;
    std::vector<std::unique_ptr<RawWireClient>> idle;
    for (int i = 0; i < 300; ++i) {
        idle.push_back(std::make_unique<RawWireClient>(roomy.port()));
    }
    std::size_t greeted = 0;
    for (auto& client : idle) {
        greeted += client->readGreeting() ? 1 : 0;
    }
    EXPECT_EQ(greeted, idle.size());
    // Stopped while every client is still there, so that all it said is in.
    EXPECT_EQ(roomy.stop(), 0);
    EXPECT_EQ(roomy.errorLines(), std::vector<std::string>{});
}

TEST(SimulatorRobustness, ConnectionsBeyondTheLimitAreClosedWithOneLineSayingSo) {
    constexpr unsigned long Limit = 64;
    constexpr std::size_t Reserved = 16; // as --help says
    SimulatedDevice device({}, {.descriptorLimit = Limit});
    std::vector<std::unique_ptr<RawWireClient>> served;
    for (std::size_t i = 0; i < Limit - Reserved; ++i) {
        served.push_back(std::make_unique<RawWireClient>(device.port()));
        ASSERT_TRUE(served.back()->readGreeting()) << "client " << i;
    }
    for (int i = 0; i < 5; ++i) {
        RawWireClient refused(device.port());
        EXPECT_TRUE(refused.closedByDevice()) << "extra client " << i;
    }

    // Room again once a client leaves.
    served.pop_back();
    std::this_thread::sleep_for(100ms);
    RawWireClient next(device.port());
    EXPECT_TRUE(next.readGreeting());

    // One line for the run of refusals, none for the client served after it.
    EXPECT_EQ(device.stop(), 0);
    const std::vector<std::string> errors = device.errorLines();
    ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
    EXPECT_NE(errors.front().find("descriptor limit"), std::string::npos) << errors.front();
}

} // namespace
} // namespace tarnwick
