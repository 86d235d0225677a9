// quorvix-sim as a program: its command line, its signals, several clients at
// once, and clients that misbehave at the byte level.
#include "QuorvixLibrary.h"
#include "QuorvixWire.h"
#include "SimulatedDevice.h"

#include <arpa/inet.h>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using tarnwick::runSimulator;
using tarnwick::SimulatedDevice;
namespace wire = quorvix::wire;

// A client that speaks the wire format by hand, so it can also break it.
// Every read gives up after a few seconds instead of hanging the test.
class RawClient {
public:
    explicit RawClient(std::uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const timeval timeout{5, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            throw std::runtime_error("cannot connect to the simulated device");
        }
    }
    ~RawClient() { close(); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    void send(const std::vector<std::uint8_t>& bytes) {
        ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
    }
    template <std::size_t N> void send(const std::array<std::uint8_t, N>& bytes) {
        send(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    }

    // Up to `size` bytes; fewer when the device closes or goes quiet.
    std::vector<std::uint8_t> read(std::size_t size) {
        std::vector<std::uint8_t> bytes(size);
        std::size_t got = 0;
        while (got < size) {
            const ssize_t n = ::recv(fd_, bytes.data() + got, size - got, 0);
            if (n <= 0) {
                break;
            }
            got += static_cast<std::size_t>(n);
        }
        bytes.resize(got);
        return bytes;
    }

    bool readGreeting() {
        const auto bytes = read(wire::GreetingSize);
        std::uint32_t version = 0;
        return wire::decodeGreeting(bytes.data(), bytes.size(), version) ==
                   wire::DecodeResult::Ok &&
               version == wire::ProtocolVersion;
    }

    // The status of the next reply, or nothing if none came whole and valid.
    std::optional<std::uint32_t> readReply() {
        const auto bytes = read(wire::ReplySize);
        std::uint32_t status = 0;
        if (wire::decodeReply(bytes.data(), bytes.size(), status) != wire::DecodeResult::Ok) {
            return std::nullopt;
        }
        return status;
    }

    // True when the device has ended the connection: a read finds the end of
    // the stream, or a reset when the device closed with bytes unread.
    bool closedByDevice() {
        std::uint8_t byte;
        const ssize_t n = ::recv(fd_, &byte, 1, 0);
        return n == 0 || (n < 0 && errno == ECONNRESET);
    }

    // Closes with a reset instead of an orderly end.
    void reset() {
        const linger abort{1, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        close();
    }

    void close() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

private:
    int fd_ = -1;
};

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
    const std::uint32_t handle = ConnectA(device.hostText().c_str(), 0);
    ASSERT_NE(handle, 0u);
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

TEST(SimulatorSignals, SigtermAndSigintEndItCleanlyWhileClientsWait) {
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        // A client in the middle of a slow exchange must not hold the device up.
        SimulatedDevice device({"--delay-ms", "60000"});
        RawClient client(device.port());
        client.send(wire::encodeRequest({0, 1.0, 0.0}));
        EXPECT_EQ(device.stop(signal), 0);
        EXPECT_TRUE(client.closedByDevice());
    }
}

TEST(SimulatorClients, AreServedAtTheSameTime) {
    SimulatedDevice device;
    // One client connected and idle, one stuck half-way through a request.
    const std::uint32_t idle = ConnectA(device.hostText().c_str(), 0);
    ASSERT_NE(idle, 0u);
    RawClient stuck(device.port());
    ASSERT_TRUE(stuck.readGreeting());
    const auto request = wire::encodeRequest({4, 2.0, 0.5});
    stuck.send(std::vector<std::uint8_t>(request.begin(), request.begin() + 10));

    // A third gets through regardless, and so does the first afterwards.
    const std::uint32_t busy = ConnectA(device.hostText().c_str(), 0);
    ASSERT_NE(busy, 0u);
    EXPECT_EQ(ADC_SetRangeCal(busy, 1, 1.0, 0.0), 0u);
    EXPECT_EQ(ADC_SetRangeCal(idle, 2, 1.0, 0.0), 0u);
    // The stuck request is completed and answered in its own right.
    stuck.send(std::vector<std::uint8_t>(request.begin() + 10, request.end()));
    EXPECT_EQ(stuck.readReply(), 0u);
    EXPECT_EQ(device.waitForWrites(3), (std::vector{SimulatedDevice::writeLine(1, 1.0, 0.0),
                                                    SimulatedDevice::writeLine(2, 1.0, 0.0),
                                                    SimulatedDevice::writeLine(4, 2.0, 0.5)}));
    Disconnect(idle);
    Disconnect(busy);
}

TEST(SimulatorClients, SlowAnswersToOneDoNotHoldUpTheOthers) {
    // Three clients at once, each answered after 1200 ms. One after another,
    // the third would wait 3600 ms for its greeting, past the library's
    // greeting time-out, and the later replies past the reply time-out.
    SimulatedDevice device({"--delay-ms", "1200"});
    std::uint32_t results[3] = {1, 1, 1};
    std::vector<std::thread> clients;
    for (std::int32_t i = 0; i < 3; ++i) {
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
        RawClient client(device.port());
        ASSERT_TRUE(client.readGreeting());
        auto bad = valid;
        bad[0] ^= 0xff;
        client.send(bad);
        EXPECT_TRUE(client.closedByDevice());
    }
    {
        // A valid request with junk after it: the request is answered, then
        // the junk ends the connection.
        RawClient client(device.port());
        ASSERT_TRUE(client.readGreeting());
        std::vector<std::uint8_t> bytes(valid.begin(), valid.end());
        bytes.insert(bytes.end(), 30, 0x55);
        client.send(bytes);
        EXPECT_EQ(client.readReply(), 0u);
        EXPECT_TRUE(client.closedByDevice());
    }
    {
        // Half a request, then gone; and a reset in the middle of a request.
        RawClient truncated(device.port());
        truncated.send(std::vector<std::uint8_t>(valid.begin(), valid.begin() + 7));
        truncated.close();
        RawClient reset(device.port());
        reset.send(std::vector<std::uint8_t>(valid.begin(), valid.begin() + 7));
        reset.reset();
    }
    {
        // Two requests in one segment, one of them for a range that does not
        // exist: both answered in order.
        RawClient client(device.port());
        ASSERT_TRUE(client.readGreeting());
        const auto noRange = wire::encodeRequest({-5, 3.0, 4.0});
        std::vector<std::uint8_t> bytes(noRange.begin(), noRange.end());
        bytes.insert(bytes.end(), valid.begin(), valid.end());
        client.send(bytes);
        EXPECT_EQ(client.readReply(), wire::StatusNoSuchRange);
        EXPECT_EQ(client.readReply(), 0u);
    }

    // Still serving.
    const std::uint32_t handle = ConnectA(device.hostText().c_str(), 0);
    ASSERT_NE(handle, 0u);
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
        RawClient client(device.port());
        ASSERT_TRUE(client.readGreeting());
        client.send(wire::encodeRequest({i, 1.0, 0.0}));
        EXPECT_EQ(client.readReply(), 0u);
        client.send(wire::encodeRequest({i, 2.0, 0.0}));
        EXPECT_TRUE(client.closedByDevice()) << "the second request gets no reply";
    }
    EXPECT_EQ(device.stop(), 0);
    EXPECT_EQ(device.writes(), (std::vector{SimulatedDevice::writeLine(0, 1.0, 0.0),
                                            SimulatedDevice::writeLine(1, 1.0, 0.0)}));
}

} // namespace
