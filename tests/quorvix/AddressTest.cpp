// Numeric host texts: an IPv4 address is four plain decimal parts and nothing
// else reaches the resolver; an IPv6 address may name its interface.
#include "PrivateNetwork.h"
#include "QuorvixLibrary.h"
#include "QuorvixWire.h"
#include "SilentNameServer.h"
#include "SimulatedDevice.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <net/if.h>
#include <string>

namespace tarnwick {
namespace {

// The errno of a failed ConnectA, or -1 if it connected.
int connectErrno(const std::string& host) {
    errno = 0;
    const std::uint32_t handle = ConnectA(host.c_str(), 0);
    const int error = errno;
    if (handle != 0) {
        Disconnect(handle);
        return -1;
    }
    return error;
}

// Connects, writes one range and checks that `device` received it.
void expectReaches(const std::string& host, SimulatedDevice& device) {
    SCOPED_TRACE(host);
    const auto before = device.writes().size();
    errno = 0;
    const std::uint32_t handle = ConnectA(host.c_str(), 0);
    ASSERT_NE(handle, 0u) << std::strerror(errno);
    EXPECT_EQ(ADC_SetRangeCal(handle, 4, 0.5, -2.0), 0u);
    Disconnect(handle);
    const auto writes = device.waitForWrites(before + 1);
    ASSERT_EQ(writes.size(), before + 1);
    EXPECT_EQ(writes.back(), SimulatedDevice::writeLine(4, 0.5, -2.0));
}

TEST(Address, DottedTextOtherThanFourPlainDecimalPartsIsMalformedAndNeverLookedUp) {
    SilentNameServer server;
    const char* const texts[] = {
        // Padded parts: read as octal they name another device.
        "192.168.001.010", "127.000.000.001", "127.0.0.01", "0127.0.0.1", "00.0.0.0",
        // Fewer or more parts, or empty ones.
        "127.1", "127.0.1", "2130706433", "1.2.3.4.5", "127.0.0.1.", ".1.2.3", "1..2.3",
        // A part over 255.
        "192.168.1.256", "256.0.0.1", "999.1.1.1", "1.2.3.1000",
        // Hexadecimal and octal as the legacy parser reads them.
        "0x7f.1", "0x7f000001", "0X7F.0.0.1", "0x7f.0x0.0x0.0x1", "0x7f.0.0.1.", "017700000001"};
    for (const char* text : texts) {
        for (const std::string suffix : {"", ":47201"}) {
            const std::string host = text + suffix;
            SCOPED_TRACE(host);
            EXPECT_EQ(connectErrno(host), EINVAL);
        }
    }
    EXPECT_EQ(server.queries(), 0u);
}

TEST(Address, PlainDottedQuadConnectsWithoutALookup) {
    SilentNameServer server;
    SimulatedDevice device;
    expectReaches("127.0.0.1:" + std::to_string(device.port()), device);
    EXPECT_EQ(server.queries(), 0u);
}

TEST(Address, TextWithoutAPortConnectsToTheDefaultPort) {
    // Here, in a network of its own, no program on the machine can hold that port.
    SimulatedDevice device({"--listen", "127.0.0.1"});
    ASSERT_EQ(device.port(), quorvix::wire::DefaultPort);
    expectReaches("127.0.0.1", device);
}

TEST(Address, Ipv6ZoneNamesTheInterfaceByNameOrIndex) {
    const std::string linkLocal = PrivateNetwork::LinkLocalAddress;
    SimulatedDevice onLink({"--listen", "[" + linkLocal + "%lo]:0"});
    SimulatedDevice loopback({"--listen", "[::1]:0"});
    const std::string onLinkPort = std::to_string(onLink.port());
    const std::string loopbackPort = std::to_string(loopback.port());
    const std::string index = std::to_string(::if_nametoindex("lo"));

    expectReaches("[" + linkLocal + "%lo]:" + onLinkPort, onLink);
    expectReaches("[" + linkLocal + "%" + index + "]:" + onLinkPort, onLink);
    // A zone on an address that needs none does no harm.
    expectReaches("[::1%lo]:" + loopbackPort, loopback);
    expectReaches("[::1%" + index + "]:" + loopbackPort, loopback);

    // An interface this machine does not have.
    EXPECT_EQ(connectErrno("[" + linkLocal + "%nosuch0]:" + onLinkPort), ENXIO);
    EXPECT_EQ(connectErrno("[" + linkLocal + "%999999]:" + onLinkPort), ENXIO);
    // A link-local address means nothing without its interface.
    EXPECT_EQ(connectErrno("[" + linkLocal + "]:" + onLinkPort), EINVAL);
}

} // namespace
} // namespace tarnwick
