// quorvix-sim as a program: its command line, its signals, several clients at
// once, and clients that misbehave at the byte level.
#include "LibraryConnection.h"
#include "QuorvixLibrary.h"
#include "QuorvixWire.h"
#include "RawWireClient.h"
#include "SimulatedDevice.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using tarnwick::connectTo;
using tarnwick::RawWireClient;
using tarnwick::runSimulator;
using tarnwick::SimulatedDevice;
namespace wire = quorvix::wire;

TEST(SimulatorCommandLine, HelpExitsZero) {
    const auto run = runSimulator({"--help"});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_NE(run.out.find("Usage: quorvix-sim"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("--close-after"), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "");
}

TEST(SimulatorCommandLine, BadOptionsExitTwoWithAMessage) {
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"},
        {"extra"},
        {"-h"},
        {"--listen"},
        {"--listen", ""},
        {"--listen", "127.0.0.1:65536"},
        {"--listen", "127.0.0.1:-1"},
        {"--listen", " 127.0.0.1:0"},
        {"--fail", "8=1"},
        {"--fail", "-1=1"},
        {"--fail", "1=4294967296"},
        {"--fail", "1=-1"},
        {"--fail", "1"},
        {"--fail", "=1"},
        {"--fail", "1=2=3"},
        {"--delay-ms", "-5"},
        {"--delay-ms", "1.5"},
        {"--delay-ms", "4294967296"},
        {"--delay-ms"},
        {"--close-after", "x"},
        {"--close-after", ""},
        {"--fault", "sometimes"},
        {"--fault"},
        {"--listen", "127.0.0.1:0", "--fail", "3=1", "--bogus"},
    };
    for (const auto& args : cases) {
        std::string command;
        for (const auto& arg : args) {
            command += " '" + arg + "'";
        }
        SCOPED_TRACE(command);
        const auto run = runSimulator(args);
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_TRUE(run.err.starts_with("quorvix-sim: ")) << run.err;
        EXPECT_EQ(run.out, "") << "nothing may listen";
    }
}

TEST(SimulatorCommandLine, AcceptsOptionValuesAfterAnEqualsSign) {
    SimulatedDevice device({"--fail=2=9", "--delay-ms=0", "--close-after=5"});
    const std::uint32_t handle = connectTo(device.hostText());
    EXPECT_EQ(ADC_SetRangeCal(handle, 2, 1.0, 0.0), 9u);
    Disconnect(handle);
}

TEST(SimulatorCommandLine, AddressThatCannotBeBoundFails) {
    // A documentation address (TEST-NET-1) that no interface here has.
    const auto run = runSimulator({"--listen", "192.0.2.1:0"});
    EXPECT_NE(run.exitStatus, 0);
    EXPECT_NE(run.exitStatus, 128 + SIGKILL) << "must fail, not hang";
    EXPECT_TRUE(run.err.starts_with("quorvix-sim: cannot listen")) << run.err;
    EXPECT_EQ(run.out, "");
}

// Its port is its own: a second device cannot listen there too, whatever
// SO_REUSEADDR the two set, and says so.
TEST(SimulatorListening, ASecondDeviceOnAPortInUseFailsAndSaysSo) {
    SimulatedDevice first;
    const std::string port = std::to_string(first.port());
    const auto run = runSimulator({"--listen", "127.0.0.1:" + port});
    EXPECT_NE(run.exitStatus, 0);
    EXPECT_NE(run.exitStatus, 128 + SIGKILL) << "must fail, not hang";
    EXPECT_EQ(run.err, "quorvix-sim: cannot listen on '127.0.0.1' port " + port +
                           ": Address already in use\n");
    EXPECT_EQ(run.out, "");
    // The first one serves on.
    Disconnect(connectTo(first.hostText()));
}

// A device that stopped while a client was connected leaves its side of the
// connection lingering (TIME_WAIT) for a minute; a new device takes the same
// port at once all the same.
TEST(SimulatorListening, ARestartTakesThePortBackWhileOldConnectionsLinger) {
    std::uint16_t port = 0;
    {
        SimulatedDevice first;
        port = first.port();
        RawWireClient client(port);
        ASSERT_TRUE(client.readGreeting());
        // The device closes first, so its end is the one that lingers.
        EXPECT_EQ(first.stop(), 0);
        EXPECT_TRUE(client.closedByDevice());
    }
    SimulatedDevice second({"--listen", "127.0.0.1:" + std::to_string(port)});
    EXPECT_EQ(second.port(), port);
    Disconnect(connectTo(second.hostText()));
}

TEST(SimulatorSignals, SigtermAndSigintEndItCleanlyWhileClientsWait) {
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        // A client in the middle of a slow exchange must not hold the device up.
        SimulatedDevice device({"--delay-ms", "60000"});
        RawWireClient client(device.port());
        client.send(wire::encodeRequest({0, 1.0, 0.0}));
        EXPECT_EQ(device.stop(signal), 0);
        EXPECT_TRUE(client.closedByDevice());
    }
}

TEST(SimulatorClients, AreServedAtTheSameTime) {
    SimulatedDevice device;
    // One client connected and idle, one stuck half-way through a request.
    const std::uint32_t idle = connectTo(device.hostText());
    RawWireClient stuck(device.port());
    ASSERT_TRUE(stuck.readGreeting());
    const auto request = wire::encodeRequest({4, 2.0, 0.5, 9});
    stuck.send(std::vector<std::uint8_t>(request.begin(), request.begin() + 10));

    // A third gets through regardless, and so does the first afterwards.
    const std::uint32_t busy = connectTo(device.hostText());
    EXPECT_EQ(ADC_SetRangeCal(busy, 1, 1.0, 0.0), 0u);
    EXPECT_EQ(ADC_SetRangeCal(idle, 2, 1.0, 0.0), 0u);
    // The stuck request is completed and answered in its own right.
    stuck.send(std::vector<std::uint8_t>(request.begin() + 10, request.end()));
    EXPECT_EQ(stuck.readReply(), (wire::Reply{9, 0}));
    EXPECT_EQ(device.waitForWrites(3), (std::vector{SimulatedDevice::writeLine(1, 1.0, 0.0),
                                                    SimulatedDevice::writeLine(2, 1.0, 0.0),
                                                    SimulatedDevice::writeLine(4, 2.0, 0.5)}));
    Disconnect(idle);
    Disconnect(busy);
}

TEST(SimulatorClients, SlowAnswersToOneDoNotHoldUpTheOthers) {
    // Three clients at once, each answered after a delay within the library's
    // time-outs. One after another, the third would wait three
    // delays for its greeting, past the greeting time-out, and the later
    // replies past the reply time-out.
    constexpr int Clients = 3;
    constexpr int DelayMs = quorvix::GreetingTimeoutMs * 2 / 5;
    static_assert(DelayMs < quorvix::ReplyTimeoutMs && DelayMs < quorvix::GreetingTimeoutMs,
                  "answers at the same time come in time");
    static_assert(Clients * DelayMs > quorvix::GreetingTimeoutMs &&
                      Clients * DelayMs > quorvix::ReplyTimeoutMs,
                  "answers one after another would come too late");
    SimulatedDevice device({"--delay-ms", std::to_string(DelayMs)});
    std::uint32_t results[Clients] = {1, 1, 1};
    std::vector<std::thread> clients;
    for (std::int32_t i = 0; i < Clients; ++i) {
        clients.emplace_back([&device, &results, i] {
            const std::uint32_t handle = ConnectA(device.hostText().c_str(), 0);
            results[i] = handle == 0 ? 0xffffffffu : ADC_SetRangeCal(handle, i, 1.0, 0.0);
            Disconnect(handle);
        });
    }
    for (auto& client : clients) {
        client.join();
    }
    EXPECT_EQ(results[0], 0u);
    EXPECT_EQ(results[1], 0u);
    EXPECT_EQ(results[2], 0u);
}

TEST(SimulatorClients, MisbehavingClientsAreDroppedAndTheDeviceCarriesOn) {
    SimulatedDevice device;
    const auto valid = wire::encodeRequest({1, 1.0, 0.0});

    {
        // Wrong magic: the device hangs up.
        RawWireClient client(device.port());
        ASSERT_TRUE(client.readGreeting());
        auto bad = valid;
        bad[0] ^= 0xff;
        client.send(bad);
        EXPECT_TRUE(client.closedByDevice());
    }
    {
        // A valid request with junk after it: the request is answered, then
        // the junk ends the connection.
        RawWireClient client(device.port());
        ASSERT_TRUE(client.readGreeting());
        std::vector<std::uint8_t> bytes(valid.begin(), valid.end());
        bytes.insert(bytes.end(), 30, 0x55);
        client.send(bytes);
        EXPECT_EQ(client.readReply(), (wire::Reply{0, 0}));
        EXPECT_TRUE(client.closedByDevice());
    }
    {
        // Half a request, then gone; and a reset in the middle of a request.
        RawWireClient truncated(device.port());
        truncated.send(std::vector<std::uint8_t>(valid.begin(), valid.begin() + 7));
        truncated.close();
        RawWireClient reset(device.port());
        reset.send(std::vector<std::uint8_t>(valid.begin(), valid.begin() + 7));
        reset.reset();
    }
    {
        // Two requests in one segment, one of them for a range that does not
        // exist: both answered in order, each reply naming its request.
        RawWireClient client(device.port());
        ASSERT_TRUE(client.readGreeting());
        const auto noRange = wire::encodeRequest({-5, 3.0, 4.0, 0xfffffffeu});
        std::vector<std::uint8_t> bytes(noRange.begin(), noRange.end());
        bytes.insert(bytes.end(), valid.begin(), valid.end());
        client.send(bytes);
        EXPECT_EQ(client.readReply(), (wire::Reply{0xfffffffeu, wire::StatusNoSuchRange}));
        EXPECT_EQ(client.readReply(), (wire::Reply{0, 0}));
    }

    // Still serving.
    const std::uint32_t handle = connectTo(device.hostText());
    EXPECT_EQ(ADC_SetRangeCal(handle, 7, 5.0, 6.0), 0u);
    Disconnect(handle);
    EXPECT_EQ(device.stop(), 0);
    EXPECT_EQ(device.writes(),
              (std::vector{SimulatedDevice::writeLine(1, 1.0, 0.0),
                           SimulatedDevice::writeLine(-5, 3.0, 4.0, wire::StatusNoSuchRange),
                           SimulatedDevice::writeLine(1, 1.0, 0.0),
                           SimulatedDevice::writeLine(7, 5.0, 6.0)}));
}

TEST(SimulatorClients, CloseAfterCountsEachConnectionOnItsOwn) {
    SimulatedDevice device({"--close-after", "1"});
    for (int i = 0; i < 2; ++i) {
        RawWireClient client(device.port());
        ASSERT_TRUE(client.readGreeting());
        client.send(wire::encodeRequest({i, 1.0, 0.0, 5}));
        EXPECT_EQ(client.readReply(), (wire::Reply{5, 0}));
        client.send(wire::encodeRequest({i, 2.0, 0.0}));
        EXPECT_TRUE(client.closedByDevice()) << "the second request gets no reply";
    }
    EXPECT_EQ(device.stop(), 0);
    EXPECT_EQ(device.writes(), (std::vector{SimulatedDevice::writeLine(0, 1.0, 0.0),
                                            SimulatedDevice::writeLine(1, 1.0, 0.0)}));
}

TEST(SimulatorFaults, LateDuplicateAnswersTheFirstWriteAgainOnItsOwnLater) {
    SimulatedDevice device({"--fault", "late-duplicate"});
    RawWireClient client(device.port());
    ASSERT_TRUE(client.readGreeting());
    const auto asked = std::chrono::steady_clock::now();
    client.send(wire::encodeRequest({0, 1.0, 0.0, 7}));
    EXPECT_EQ(client.readReply(), (wire::Reply{7, 0}));

    // The next write is answered as always; the duplicate comes once, as a
    // message of its own, and not before its time.
    client.send(wire::encodeRequest({1, 2.0, 0.0, 8}));
    std::vector<wire::Reply> replies;
    for (int i = 0; i < 2; ++i) {
        const auto reply = client.readReply();
        ASSERT_TRUE(reply.has_value());
        replies.push_back(*reply);
        if (reply->number == 7) {
            EXPECT_GE(std::chrono::steady_clock::now() - asked, 20ms);
        }
    }
    std::sort(replies.begin(), replies.end(),
              [](const wire::Reply& a, const wire::Reply& b) { return a.number < b.number; });
    EXPECT_EQ(replies, (std::vector<wire::Reply>{{7, 0}, {8, 0}}));
    EXPECT_EQ(client.read(wire::ReplySize, 200ms).size(), 0u) << "only the first is repeated";

    // A line per write, none for the duplicate.
    EXPECT_EQ(device.stop(), 0);
    EXPECT_EQ(device.writes(), (std::vector{SimulatedDevice::writeLine(0, 1.0, 0.0),
                                            SimulatedDevice::writeLine(1, 2.0, 0.0)}));
}

TEST(SimulatorFaults, AnUnaskedReplyComesAheadOfTheAnswersWhichComeAsUsual) {
    const struct {
        const char* fault;
        bool withGreeting; // in the same send; otherwise 20 ms after it
    } cases[] = {{"reply-with-greeting", true}, {"reply-after-greeting", false}};
    const auto replyIn = [](const std::vector<std::uint8_t>& bytes) {
        wire::Reply reply;
        return wire::decodeReply(bytes.data(), bytes.size(), reply) == wire::DecodeResult::Ok
                   ? std::optional(reply)
                   : std::nullopt;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        SimulatedDevice device({"--fault", c.fault, "--fail", "0=7"});
        const auto connected = std::chrono::steady_clock::now();
        RawWireClient client(device.port());
        ASSERT_TRUE(client.readGreeting());
        if (c.withGreeting) {
            // Already here with the greeting, before any write.
            EXPECT_EQ(replyIn(client.read(wire::ReplySize, 1ms)), (wire::Reply{1, 0}));
            client.send(wire::encodeRequest({0, 1.0, 0.0, 7}));
        } else {
            // A write sent at once is answered only after it.
            client.send(wire::encodeRequest({0, 1.0, 0.0, 7}));
            EXPECT_EQ(client.readReply(), (wire::Reply{1, 0}));
            EXPECT_GE(std::chrono::steady_clock::now() - connected, 20ms);
        }
        EXPECT_EQ(client.readReply(), (wire::Reply{7, 7}));
        EXPECT_EQ(client.roundTrip(wire::encodeRequest({1, 2.0, 0.0, 8})), 0u);
        EXPECT_EQ(client.read(wire::ReplySize, 100ms).size(), 0u) << "only one reply unasked";

        EXPECT_EQ(device.stop(), 0);
        EXPECT_EQ(device.writes(), (std::vector{SimulatedDevice::writeLine(0, 1.0, 0.0, 7),
                                                SimulatedDevice::writeLine(1, 2.0, 0.0)}));
    }
}

TEST(SimulatorOutput, DecimalPrintsTheShortestDecimalBesideTheBits) {
    // Each value as typed and the shortest decimal that reads back as its bits:
    // most come back as typed; a sum shows its rounding, and the extremes keep
    // their exponents.
    struct Case {
        double value;
        const char* shortest;
    };
    const std::vector<Case> cases = {
        {0.9998, "0.9998"},
        {-0.0, "-0"},
        {0.1 + 0.2, "0.30000000000000004"},
        {-2.5e-7, "-2.5e-07"},
        {1e21, "1e+21"},
        {5e-324, "5e-324"},
        {-1.7976931348623157e308, "-1.7976931348623157e+308"},
    };
    SimulatedDevice device({"--decimal", "--print-stored"});
    const std::uint32_t handle = connectTo(device.hostText());
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const int range = static_cast<int>(i % wire::RangeCount);
        const Case& scale = cases[i];
        const Case& offset = cases[cases.size() - 1 - i];
        EXPECT_EQ(ADC_SetRangeCal(handle, range, scale.value, offset.value), 0u);
        // The default line with the decimals added after the bits.
        std::string line = SimulatedDevice::writeLine(range, scale.value, offset.value);
        line.insert(line.find(" offset="), std::string(" (") + scale.shortest + ")");
        line.insert(line.find(" result="), std::string(" (") + offset.shortest + ")");
        expected.push_back(line);
    }
    Disconnect(handle);
    EXPECT_EQ(device.waitForWrites(cases.size()), expected);
    EXPECT_EQ(device.stop(), 0);
    // What the device holds at the end reads the same way.
    const std::vector<std::string> stored = device.errorLines();
    ASSERT_FALSE(stored.empty());
    EXPECT_NE(stored.front().find("stored range=0 scale=3feffe5c91d14e3c (0.9998) offset="),
              std::string::npos)
        << stored.front();
}

TEST(SimulatorOutput, WithoutDecimalTheLinesHoldTheBitsAlone) {
    SimulatedDevice device;
    const std::uint32_t handle = connectTo(device.hostText());
    EXPECT_EQ(ADC_SetRangeCal(handle, 0, 0.9998, -0.0), 0u);
    Disconnect(handle);
    EXPECT_EQ(device.waitForWrites(1),
              (std::vector<std::string>{
                  "range=0 scale=3feffe5c91d14e3c offset=8000000000000000 result=0"}));
}

} // namespace
