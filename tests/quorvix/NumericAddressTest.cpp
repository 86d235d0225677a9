// Numeric host texts read alike on Linux and under Wine: the same texts reach
// the device, and the same texts are malformed before any socket is opened,
// whatever the platform's own address conversion would make of them. Built
// into quorvix-tests on Linux and into quorvix-dll-tests for Windows.
#include "Quorvix.h"
#include "QuorvixHostText.h"
#include "SimulatedDevice.h"
#include "SystemError.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <string>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <cerrno>
#endif

namespace tarnwick {
namespace {

#ifdef _WIN32
constexpr std::uint32_t MalformedCode = WSAEINVAL;
#else
constexpr std::uint32_t MalformedCode = EINVAL;
#endif

// IPv4 inside IPv6 brackets is held to the plain dotted quad of a bare IPv4
// address; the rest of the IPv6 text is left to the system.
TEST(HostText, EmbeddedIpv4IsAPlainDottedQuad) {
    const struct {
        const char* text;
        std::optional<std::string> host; // none: malformed
    } cases[] = {
        {"[::ffff:192.168.1.10]", "::ffff:192.168.1.10"},
        {"[64:ff9b::192.168.1.10]:47201", "64:ff9b::192.168.1.10"},
        {"[::ffff:127.0.0.1%lo]", "::ffff:127.0.0.1%lo"},
        {"[::ffff:0.0.0.0]", "::ffff:0.0.0.0"}, // well formed text; ConnectA refuses it
        // Padded parts, read as decimal by some systems and refused by others.
        {"[::ffff:192.168.001.010]", std::nullopt},
        {"[64:ff9b::192.168.001.010]", std::nullopt},
        {"[::ffff:127.0.0.01]:47201", std::nullopt},
        {"[::ffff:00.0.0.0]", std::nullopt},
        // Short, long or out of range.
        {"[::ffff:127.1]", std::nullopt},
        {"[::ffff:1.2.3.4.5]", std::nullopt},
        {"[::ffff:1.2.3.256]", std::nullopt},
        {"[::ffff:1.2.3.]", std::nullopt},
        // Dots anywhere but after the last colon.
        {"[1.2.3.4]", std::nullopt},
        {"[1.2.3.4::]", std::nullopt},
        {"[::1.2.3.4:1]", std::nullopt},
        {"[::ffff:1.2.3.4%lo.0]", "::ffff:1.2.3.4%lo.0"}, // a zone may hold dots
    };
    for (const auto& [text, host] : cases) {
        SCOPED_TRACE(text);
        const auto parts = quorvix::parseHostText(text);
        ASSERT_EQ(parts.has_value(), host.has_value());
        if (parts) {
            EXPECT_EQ(parts->host, *host);
            EXPECT_TRUE(parts->ipv6Literal);
        }
    }
}

// Every row names the port of a device listening on 127.0.0.1, so a text that
// a platform wrongly takes for a loopback address reaches it.
TEST(NumericAddress, UnspecifiedAndPaddedAddressesAreMalformedOnEveryPlatform) {
    SimulatedDevice device;
    const std::string port = ":" + std::to_string(device.port());
    const struct {
        std::string host;
        bool reaches;
    } cases[] = {
        {"127.0.0.1" + port, true},
        {"[::ffff:127.0.0.1]" + port, true},
        // The unspecified address, in each of its spellings: some systems
        // connect it to this machine.
        {"0.0.0.0" + port, false},
        {"0.0.0.0", false},
        {"[::]" + port, false},
        {"[0:0:0:0:0:0:0:0]" + port, false},
        {"[::ffff:0.0.0.0]" + port, false},
        {"[::ffff:0:0]" + port, false},
        {"[::0.0.0.0]" + port, false},
        // Padded IPv4 inside IPv6, which read as decimal is this machine.
        {"[::ffff:127.000.000.001]" + port, false},
        {"[::ffff:127.0.0.01]" + port, false},
        {"[::ffff:192.168.001.010]", false},
        {"[64:ff9b::192.168.001.010]", false},
    };
    for (const auto& [host, reaches] : cases) {
        SCOPED_TRACE(host);
        const auto before = device.writes().size();
        platform::clearLastError();
        const std::uint32_t handle = ConnectA(host.c_str(), 0);
        const std::uint32_t error = platform::readLastError();
        if (!reaches) {
            EXPECT_EQ(handle, 0u);
            EXPECT_EQ(error, MalformedCode);
            if (handle != 0) {
                Disconnect(handle);
            }
            continue;
        }
        ASSERT_NE(handle, 0u) << "error " << error;
        EXPECT_EQ(ADC_SetRangeCal(handle, 3, 0.25, -1.0), 0u);
        Disconnect(handle);
        const auto writes = device.waitForWrites(before + 1);
        ASSERT_EQ(writes.size(), before + 1);
        EXPECT_EQ(writes.back(), SimulatedDevice::writeLine(3, 0.25, -1.0));
    }
}

} // namespace
} // namespace tarnwick
