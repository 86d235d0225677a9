// libquorvix.so against a real quorvix-sim on loopback: host texts, errno
// values of ConnectA, every code of ADC_SetRangeCal, handles and descriptors.
#include "DeviceTimes.h"
#include "LibraryConnection.h"
#include "ProcessResources.h"
#include "QuorvixLibrary.h"
#include "QuorvixWire.h"
#include "RefusingPort.h"
#include "SimulatedDevice.h"

#include <algorithm>
#include <arpa/inet.h>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <netinet/in.h>
#include <set>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using tarnwick::connectTo;
using tarnwick::openDescriptors;
using tarnwick::RefusingPort;
using tarnwick::SimulatedDevice;

// The errno that a failed ConnectA leaves, or -1 if it did not fail.
int connectErrno(const char* host) {
    // Cleared first so that a value left by an earlier call is not taken for this one's, and
    // copied below before Disconnect can change it.
    errno = 0;
    const std::uint32_t handle = ConnectA(host, 0);
    const int error = errno;
    if (handle != 0) {
        Disconnect(handle);
        return -1;
    }
    return error;
}

TEST(ConnectA, AcceptsEachHostForm) {
    SimulatedDevice ipv4;
    SimulatedDevice ipv6({"--listen", "[::1]:0"});
    ASSERT_EQ(ipv6.hostText(), "[::1]:" + std::to_string(ipv6.port()));

    struct Case {
        std::string host;
        // A reference, because the first two cases share one device and the last two the other.
        SimulatedDevice& device;
    };
    const Case cases[] = {
        {"127.0.0.1:" + std::to_string(ipv4.port()), ipv4},
        {"localhost:" + std::to_string(ipv4.port()), ipv4},
        {"[::1]:" + std::to_string(ipv6.port()), ipv6},
        {"[0:0:0:0:0:0:0:1]:" + std::to_string(ipv6.port()), ipv6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        // Counted afresh for each case, since the devices keep their lines: the second IPv4 case
        // starts with 1 write and waits for 2.
        const auto before = c.device.writes().size();
        const std::uint32_t handle = connectTo(c.host);
        // A write that arrives proves that the handle reaches that device.
        EXPECT_EQ(ADC_SetRangeCal(handle, 2, 1.5, 0.25), 0u);
        EXPECT_EQ(c.device.waitForWrites(before + 1).size(), before + 1);
        Disconnect(handle);
    }
    EXPECT_EQ(ipv4.writes().back(), SimulatedDevice::writeLine(2, 1.5, 0.25));
    EXPECT_EQ(ipv6.writes().back(), SimulatedDevice::writeLine(2, 1.5, 0.25));
}

TEST(ConnectA, MalformedHostTextIsEinval) {
    // One character more than the 253 that a host name may have; the label below, with 64, is one
    // over the limit of 63.
    const std::string tooLong(254, 'a');
    const std::string longLabel = std::string(64, 'a') + ".example";
    // The ports are wrong by value (0, and 65536 as the first number above the 16-bit range) or by
    // spelling (a sign, a blank, a hexadecimal prefix, trailing text). An IPv6 address needs its
    // brackets, or its colons could not be told from the one before the port, and brackets around
    // an IPv4 address are refused as well.
    const char* const cases[] = {
        "",
        " 127.0.0.1",
        "127.0.0.1 ",
        "127.0.0.1\n",
        "127.0.0.1:",
        "127.0.0.1:0",
        "127.0.0.1:65536",
        "127.0.0.1:123456",
        "127.0.0.1:+80",
        "127.0.0.1:-1",
        "127.0.0.1: 80",
        "127.0.0.1:80x",
        "127.0.0.1:0x50",
        ":47201",
        "::1",
        "a:b:c",
        "[::1",
        "[::1]x",
        "[::1]:",
        "[::1]:0",
        "[]",
        "[]:47201",
        "[127.0.0.1]",
        "[::g]",
        "[::1%]",
        "host name",
        "a..b",
        ".a",
        "under\tscore",
        "h\xc3\xb4te",
        "\xff",
        tooLong.c_str(),
        longLabel.c_str(),
    };
    for (const char* host : cases) {
        // The quotes make blanks at either end of the text visible in a failure message.
        SCOPED_TRACE(testing::Message() << '"' << host << '"');
        EXPECT_EQ(connectErrno(host), EINVAL);
    }
    EXPECT_EQ(connectErrno(nullptr), EINVAL);
}

TEST(ConnectA, RefusedConnectionIsEconnrefused) {
    const RefusingPort port;
    EXPECT_EQ(connectErrno(port.hostText().c_str()), ECONNREFUSED);
}

// The device does listen, so the TCP connection itself succeeds; what runs out is the wait for the
// greeting that ConnectA needs before it hands out a handle.
TEST(ConnectA, DeviceThatNeverGreetsTimesOut) {
    SimulatedDevice device({"--fault", "no-greeting"});
    EXPECT_EQ(connectErrno(device.hostText().c_str()), ETIMEDOUT);
}

TEST(ConnectA, GreetingOfAnotherProtocolVersionIsEproto) {
    SimulatedDevice device({"--fault", "bad-version"});
    EXPECT_EQ(connectErrno(device.hostText().c_str()), EPROTO);
}

// A bare listener plays the peer: it accepts one connection and closes it without writing a byte,
// so the stream ends where the greeting is due. ConnectA must report that as ECONNRESET and not
// wait for its time-out.
TEST(ConnectA, PeerThatHangsUpBeforeGreetingIsEconnreset) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port in the address is still 0, so the system picks a free one, and getsockname below
    // writes the choice back into the same structure.
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    // The socket already listens before this thread starts, so a connection that arrives before
    // accept runs waits in the backlog.
    std::thread peer([listener] {
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd >= 0) {
            ::close(fd);
        }
    });

    const std::string host = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    EXPECT_EQ(connectErrno(host.c_str()), ECONNRESET);
    // Joined before the listener is closed, so that accept cannot run on a descriptor that is
    // already gone.
    peer.join();
    ::close(listener);
}

TEST(SetRangeCal, DoublesArriveBitForBit) {
    SimulatedDevice device;
    const std::uint32_t handle = connectTo(device.hostText());
    struct Case {
        std::int32_t range;
        double scale;
        double offset;
    };
    // Values that a detour through decimal text or arithmetic could alter: negative zero, which
    // compares equal to zero but has its sign bit set, the smallest subnormals, both ends of the
    // finite range, infinity, and a NaN whose payload 0x123 has to survive.
    const Case cases[] = {
        {0, 1.0, -0.00042},
        {1, -0.0, 0.0},
        {2, std::numeric_limits<double>::denorm_min(), -std::numeric_limits<double>::denorm_min()},
        {3, std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest()},
        {4, std::numeric_limits<double>::min(), 12345678901234567890.0},
        {5, std::numeric_limits<double>::infinity(), std::bit_cast<double>(0x7ff8000000000123u)},
        {7, 2.5e-3, 1e308},
    };
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        EXPECT_EQ(ADC_SetRangeCal(handle, c.range, c.scale, c.offset), 0u) << c.range;
        expected.push_back(SimulatedDevice::writeLine(c.range, c.scale, c.offset));
    }
    // Compares lines of text in which the values stand as bit patterns. Comparing doubles would
    // not do: a NaN is unequal even to itself, and -0.0 would pass for 0.0.
    EXPECT_EQ(device.waitForWrites(expected.size()), expected);
    Disconnect(handle);
}

TEST(SetRangeCal, NoConnectionIsReportedWithoutTraffic) {
    SimulatedDevice device;
    const std::uint32_t handle = connectTo(device.hostText());
    const std::uint32_t gone = connectTo(device.hostText());
    Disconnect(gone);

    // Three ways to have no connection: the 0 that a failed ConnectA returns, a handle already
    // disconnected, and a number that was not handed out here.
    EXPECT_EQ(ADC_SetRangeCal(0, 0, 1.0, 0.0), quorvix::ErrorNoConnection);
    EXPECT_EQ(ADC_SetRangeCal(gone, 0, 1.0, 0.0), quorvix::ErrorNoConnection);
    EXPECT_EQ(ADC_SetRangeCal(0xffffffffu, 0, 1.0, 0.0), quorvix::ErrorNoConnection);

    // Ranges run from 0 to 7, so -1 and 8 are the nearest values outside; the extremes would show
    // a check that overflows or loses the sign.
    for (const std::int32_t range : {-1, 8, std::numeric_limits<std::int32_t>::min(),
                                     std::numeric_limits<std::int32_t>::max()}) {
        EXPECT_EQ(ADC_SetRangeCal(handle, range, 1.0, 0.0), quorvix::ErrorBadRange) << range;
    }
    // Nothing went on the wire, so the stream is still in step and the only
    // write the device sees is this one.
    EXPECT_EQ(ADC_SetRangeCal(handle, 6, 2.0, 1.0), 0u);
    // If a refused call had sent something after all, its line would come first and the comparison
    // would fail.
    EXPECT_EQ(device.waitForWrites(1), std::vector{SimulatedDevice::writeLine(6, 2.0, 1.0)});
    Disconnect(handle);
}

TEST(SetRangeCal, PassesTheDevicesOwnStatusThrough) {
    SimulatedDevice device({"--fail", "3=7", "--fail", "5=4294967295"});
    const std::uint32_t handle = connectTo(device.hostText());

    EXPECT_EQ(ADC_SetRangeCal(handle, 3, 1.0, 0.0), 7u);
    EXPECT_EQ(ADC_SetRangeCal(handle, 5, 1.0, 0.0), 4294967295u);
    // The connection stays good after a device error.
    EXPECT_EQ(ADC_SetRangeCal(handle, 4, 1.0, 0.0), 0u);
    EXPECT_EQ(device.waitForWrites(3), (std::vector{
                                           SimulatedDevice::writeLine(3, 1.0, 0.0, 7),
                                           SimulatedDevice::writeLine(5, 1.0, 0.0, 4294967295u),
                                           SimulatedDevice::writeLine(4, 1.0, 0.0),
                                       }));
    Disconnect(handle);
}

// A device status equal to one of the library's codes would read as that
// code: a refusal taken for a write never sent or never answered. Every status
// of the band, and one on each side of it, one range each.
TEST(SetRangeCal, PassesOnAStatusAmongItsOwnCodesAsARefusalOfItsOwn) {
    std::vector<std::uint32_t> statuses;
    for (std::uint32_t status = quorvix::FirstCode - 1; status <= quorvix::LastCode + 1; ++status) {
        statuses.push_back(status);
    }
    ASSERT_LE(statuses.size(), std::size_t{quorvix::wire::RangeCount});
    std::vector<std::string> args;
    std::vector<std::string> lines;
    for (std::size_t range = 0; range < statuses.size(); ++range) {
        args.insert(args.end(),
                    {"--fail", std::to_string(range) + "=" + std::to_string(statuses[range])});
        lines.push_back(
            SimulatedDevice::writeLine(static_cast<int>(range), 1.0, 0.0, statuses[range]));
    }
    SimulatedDevice device(args);
    const std::uint32_t handle = connectTo(device.hostText());

    for (std::size_t range = 0; range < statuses.size(); ++range) {
        const std::uint32_t status = statuses[range];
        const bool inBand = status >= quorvix::FirstCode && status <= quorvix::LastCode;
        // Each call gets its own answer: the connection stays in step.
        EXPECT_EQ(ADC_SetRangeCal(handle, static_cast<std::int32_t>(range), 1.0, 0.0),
                  inBand ? quorvix::ErrorUnpassableStatus : status)
            << status;
    }
    // The device answered every one of them with its own status.
    EXPECT_EQ(device.waitForWrites(lines.size()), lines);
    Disconnect(handle);
}

TEST(SetRangeCal, ConnectionClosedByTheDeviceIsLostForGood) {
    SimulatedDevice device({"--close-after", "2"});
    const std::uint32_t handle = connectTo(device.hostText());

    EXPECT_EQ(ADC_SetRangeCal(handle, 0, 1.0, 0.0), 0u);
    EXPECT_EQ(ADC_SetRangeCal(handle, 1, 1.0, 0.0), 0u);
    // The device closes after two writes, so this third call meets the closed connection. The
    // handle itself stays known, and the call after it gets the same code and not
    // ErrorNoConnection, until Disconnect gives the handle up.
    EXPECT_EQ(ADC_SetRangeCal(handle, 2, 1.0, 0.0), quorvix::ErrorConnectionLost);
    EXPECT_EQ(ADC_SetRangeCal(handle, 3, 1.0, 0.0), quorvix::ErrorConnectionLost);
    Disconnect(handle);
    // The handle is gone after Disconnect, broken or not.
    EXPECT_EQ(ADC_SetRangeCal(handle, 0, 1.0, 0.0), quorvix::ErrorNoConnection);
    // Stopped before its lines are read, so that no later write can slip past the comparison.
    EXPECT_EQ(device.stop(), 0);
    EXPECT_EQ(device.writes(), (std::vector{SimulatedDevice::writeLine(0, 1.0, 0.0),
                                            SimulatedDevice::writeLine(1, 1.0, 0.0)}));
}

TEST(SetRangeCal, LateReplyTimesOutAndBreaksTheConnection) {
    // Greets within the greeting time-out, answers after the reply time-out.
    SimulatedDevice device({"--delay-ms", std::to_string(tarnwick::LateReplyDelayMs)});
    const std::uint32_t handle = connectTo(device.hostText());

    // Only the first failing call names the cause; later calls on the same handle just report the
    // connection as lost. A caller that needs the reason must keep the first code.
    EXPECT_EQ(ADC_SetRangeCal(handle, 0, 1.0, 0.0), quorvix::ErrorTimeout);
    // The late reply must not be taken for the answer to the next request.
    EXPECT_EQ(ADC_SetRangeCal(handle, 1, 1.0, 0.0), quorvix::ErrorConnectionLost);
    Disconnect(handle);
}

TEST(SetRangeCal, GarbageReplyIsMalformedAndBreaksTheConnection) {
    SimulatedDevice device({"--fault", "garbage-reply"});
    const std::uint32_t handle = connectTo(device.hostText());

    // After bytes that make no valid reply there is no telling where the next one would begin, so
    // the connection is given up and not resynchronized.
    EXPECT_EQ(ADC_SetRangeCal(handle, 0, 1.0, 0.0), quorvix::ErrorBadReply);
    EXPECT_EQ(ADC_SetRangeCal(handle, 1, 1.0, 0.0), quorvix::ErrorConnectionLost);
    Disconnect(handle);
}

TEST(SetRangeCal, BytesAfterAReplyMakeItABadReplyAndBreakTheConnection) {
    SimulatedDevice device({"--fault", "oversized-reply"});
    const std::uint32_t handle = connectTo(device.hostText());

    // The extra bytes would otherwise be read as the start of the next reply and put every later
    // answer out of step.
    EXPECT_EQ(ADC_SetRangeCal(handle, 0, 1.0, 0.0), quorvix::ErrorBadReply);
    EXPECT_EQ(ADC_SetRangeCal(handle, 1, 1.0, 0.0), quorvix::ErrorConnectionLost);
    Disconnect(handle);
    // Nothing went out after the fault: the device got one request.
    EXPECT_EQ(device.stop(), 0);
    // The device did carry out this write, although the caller got ErrorBadReply: that code says
    // nothing about whether the value was stored.
    EXPECT_EQ(device.writes(), std::vector{SimulatedDevice::writeLine(0, 1.0, 0.0)});
}

TEST(Handles, AreDistinctWhileOpenAndIndependent) {
    SimulatedDevice device;
    std::vector<std::uint32_t> handles;
    for (int i = 0; i < 8; ++i) {
        handles.push_back(connectTo(device.hostText()));
    }
    // A set drops duplicates, so equal sizes mean that no two handles are the same. Zero is ruled
    // out separately because it stands for failure.
    EXPECT_EQ(std::set(handles.begin(), handles.end()).size(), handles.size());
    EXPECT_EQ(std::count(handles.begin(), handles.end(), 0u), 0);

    // Unknown and repeated disconnects leave the open ones alone.
    Disconnect(0);
    Disconnect(handles[3]);
    // The second call gets a handle that is already closed and must not touch any of the other
    // seven connections.
    Disconnect(handles[3]);
    Disconnect(0xfffffff0u);
    std::vector<std::string> expected;
    // Each connection writes the range that equals its index, with a scale of its own: handles[4]
    // sends 4.5 to range 4. A request sent over the wrong connection or dropped would show in the
    // lines.
    for (std::int32_t range = 0; range < 8; ++range) {
        const auto i = static_cast<std::size_t>(range);
        if (range == 3) {
            EXPECT_EQ(ADC_SetRangeCal(handles[i], range, 1.0, 0.0), quorvix::ErrorNoConnection);
            continue;
        }
        EXPECT_EQ(ADC_SetRangeCal(handles[i], range, range + 0.5, 0.0), 0u) << range;
        expected.push_back(SimulatedDevice::writeLine(range, range + 0.5, 0.0));
    }
    // The calls run one after another and each waits for its reply, so the seven lines are
    // expected in call order although they come over seven connections.
    EXPECT_EQ(device.waitForWrites(expected.size()), expected);

    // A new connection never takes a handle that is still open.
    const std::uint32_t another = connectTo(device.hostText());
    for (std::size_t i = 0; i < handles.size(); ++i) {
        // The closed handle is left out, since its number may be given out again.
        if (i != 3) {
            EXPECT_NE(another, handles[i]);
        }
    }
    Disconnect(another);
    for (const std::uint32_t handle : handles) {
        Disconnect(handle);
    }
}

TEST(Handles, ConnectAndDisconnectCyclesLeakNoDescriptors) {
    SimulatedDevice device;
    const RefusingPort refusing;
    // Taken once the device and the refusing port exist, so that their own descriptors are in both
    // counts.
    const std::size_t before = openDescriptors();
    for (int i = 0; i < 300; ++i) {
        const std::uint32_t handle = connectTo(device.hostText());
        // Thirty of the 300 cycles also write, so that connections which carried traffic are
        // covered as well as idle ones. With i a multiple of 10, i % 8 gives ranges 0, 2, 4 and 6.
        if (i % 10 == 0) {
            EXPECT_EQ(ADC_SetRangeCal(handle, i % 8, 1.0, 0.0), 0u);
        }
        Disconnect(handle);
        // Failed attempts must close their sockets too.
        if (i % 3 == 0) {
            EXPECT_EQ(connectErrno(refusing.hostText().c_str()), ECONNREFUSED);
        }
    }
    // Has to match exactly: one descriptor lost per cycle would leave 300 too many, one per
    // refused attempt 100.
    EXPECT_EQ(openDescriptors(), before);
}

TEST(Library, NamesEveryCode) {
    const std::uint32_t codes[] = {0,
                                   quorvix::ErrorNoConnection,
                                   quorvix::ErrorBadRange,
                                   quorvix::ErrorConnectionLost,
                                   quorvix::ErrorTimeout,
                                   quorvix::ErrorBadReply,
                                   quorvix::ErrorUnpassableStatus};
    std::set<std::string> names;
    for (const std::uint32_t code : codes) {
        names.insert(quorvix_strerror(code));
    }
    EXPECT_EQ(names.size(), std::size(codes));
}

} // namespace
