// Connect, Disconnect and Update against a real simulated device, with a window
// that records what the procedures asked of it.
#include "CalibrationLink.h"

#include "ConversionErrors.h"
#include "RangeTable.h"
#include "RecordingWindow.h"
#include "SimulatedDevice.h"

#include <array>
#include <cerrno>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace tarnwick {
namespace {

// Codes the device library gives for a range write that never reached a device.
constexpr std::uint32_t NoSuchConnection = 60001;
constexpr std::uint32_t ConnectionLost = 60003;
constexpr std::uint32_t NoReply = 60004;

// A loopback port that nothing listens on: bound, then released.
std::uint16_t unusedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

std::vector<std::string> defaultWrites() {
    std::vector<std::string> lines;
    for (int range = 0; range < RangeCount; ++range) {
        lines.push_back(SimulatedDevice::writeLine(range, 1.0, 0.0));
    }
    return lines;
}

class CalibrationLinkTest : public ::testing::Test {
protected:
    RecordingWindow window;
    CalibrationLink link{window};

    void connectTo(const SimulatedDevice& device) {
        window.hostText = device.hostText();
        link.connect();
        ASSERT_NE(link.deviceHandle(), 0u) << window.status;
        window.calls.clear();
    }
};

TEST_F(CalibrationLinkTest, ConnectAndDisconnectWalkThroughTheFourStates) {
    SimulatedDevice device;
    window.hostText = device.hostText();
    window.status = "Error 7 from ADC_SetRangeCal.";

    link.connect();
    EXPECT_NE(link.deviceHandle(), 0u);
    EXPECT_EQ(window.calls, (std::vector<std::string>{"hide Connect", "repaint", "read host",
                                                      "status Tarnwick", "show Disconnect"}));
    EXPECT_FALSE(window.connectVisible);
    EXPECT_TRUE(window.disconnectVisible);

    window.calls.clear();
    window.status = "Error 9 from ADC_SetRangeCal.";
    link.disconnect();
    EXPECT_EQ(link.deviceHandle(), 0u);
    EXPECT_EQ(window.calls,
              (std::vector<std::string>{"hide Disconnect", "repaint", "show Connect"}));
    EXPECT_EQ(window.status, "Error 9 from ADC_SetRangeCal.") << "Disconnect keeps the status";
    EXPECT_TRUE(window.connectVisible);
    EXPECT_FALSE(window.disconnectVisible);

    // The device is free again for a new connection.
    window.calls.clear();
    link.connect();
    EXPECT_NE(link.deviceHandle(), 0u);
    link.disconnect();
}

TEST_F(CalibrationLinkTest, FailedConnectReportsTheErrnoAndOffersConnectAgain) {
    struct Case {
        std::string host;
        int error;
    };
    const std::vector<Case> cases = {
        {"127.0.0.1:" + std::to_string(unusedPort()), ECONNREFUSED},
        {"", EINVAL},
        {"127.0.0.1:notaport", EINVAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("host '" + c.host + "'");
        window.hostText = c.host;
        window.calls.clear();
        link.connect();
        EXPECT_EQ(link.deviceHandle(), 0u);
        const std::string expected = "Error " + std::to_string(c.error) + " from Connect.";
        EXPECT_EQ(window.calls, (std::vector<std::string>{"hide Connect", "repaint", "read host",
                                                          "status " + expected, "show Connect"}));
    }
}

TEST_F(CalibrationLinkTest, UpdateSendsEveryRangeInCodeOrderOffsetReadFirst) {
    SimulatedDevice device;
    connectTo(device);
    window.status = "Error 5 from ADC_SetRangeCal.";

    link.update();

    EXPECT_EQ(window.status, "Tarnwick");
    EXPECT_EQ(device.waitForWrites(RangeCount), defaultWrites());
    std::vector<std::string> expectedCalls;
    for (int range = 0; range < RangeCount; ++range) {
        expectedCalls.push_back("read offset " + std::to_string(range));
        expectedCalls.push_back("read scale " + std::to_string(range));
    }
    expectedCalls.push_back("status Tarnwick");
    EXPECT_EQ(window.calls, expectedCalls) << "Update neither hides buttons nor repaints";
}

TEST_F(CalibrationLinkTest, TypedEntriesArriveBitForBit) {
    SimulatedDevice device;
    connectTo(device);
    window.scaleTexts = {"2.5e-3", "-0", "  12.75  ", "1e-310", ".5", "5.", "1E+2", "1e308"};
    window.offsetTexts = {"-0.00042", "0",
                          "1e-400",   "-1.7976931348623157e308",
                          "0e4999",   "4.9406564584124654e-324",
                          "-.",       "12345678901234567890"};

    link.update();

    const std::vector<std::string> expected = {
        SimulatedDevice::writeLine(0, 2.5e-3, -0.00042),
        SimulatedDevice::writeLine(1, -0.0, 0.0),
        SimulatedDevice::writeLine(2, 12.75, 0.0),
        SimulatedDevice::writeLine(3, 1e-310, -1.7976931348623157e308),
        SimulatedDevice::writeLine(4, 0.5, 0.0),
        SimulatedDevice::writeLine(5, 5.0, 4.9406564584124654e-324),
        SimulatedDevice::writeLine(6, 100.0, -0.0),
        SimulatedDevice::writeLine(7, 1e308, 12345678901234567890.0),
    };
    EXPECT_EQ(device.waitForWrites(RangeCount), expected);
    EXPECT_EQ(window.status, "Tarnwick");
}

TEST_F(CalibrationLinkTest, DecimalSeparatorComesFromTheWindow) {
    SimulatedDevice device;
    connectTo(device);
    link.setDecimalSeparator(",");
    window.scaleTexts.fill("1,5");
    window.offsetTexts.fill("-0,25");

    link.update();

    const auto lines = device.waitForWrites(RangeCount);
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[6], SimulatedDevice::writeLine(6, 1.5, -0.25));

    window.scaleTexts[0] = "1.5";
    EXPECT_THROW(link.update(), EConvertError) << "'.' is no separator while ',' is";
}

TEST_F(CalibrationLinkTest, FirstNonzeroResultCountsAndAllRangesAreStillSent) {
    SimulatedDevice device({"--fail", "2=7", "--fail", "4=9"});
    connectTo(device);

    link.update();

    EXPECT_EQ(window.status, "Error 7 from ADC_SetRangeCal.");
    const auto lines = device.waitForWrites(RangeCount);
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[2], SimulatedDevice::writeLine(2, 1.0, 0.0, 7));
    EXPECT_EQ(lines[4], SimulatedDevice::writeLine(4, 1.0, 0.0, 9));
    EXPECT_EQ(lines[7], SimulatedDevice::writeLine(7, 1.0, 0.0));
}

TEST_F(CalibrationLinkTest, ResultWithAllBitsSetIsShownUnsigned) {
    SimulatedDevice device({"--fail", "5=4294967295"});
    connectTo(device);

    link.update();

    EXPECT_EQ(window.status, "Error 4294967295 from ADC_SetRangeCal.");
}

TEST_F(CalibrationLinkTest, UpdateWithoutConnectionReportsTheLibraryCodeAndSuccessRestoresStatus) {
    link.update();
    EXPECT_EQ(window.status,
              "Error " + std::to_string(NoSuchConnection) + " from ADC_SetRangeCal.");
    EXPECT_TRUE(window.connectVisible);
    EXPECT_FALSE(window.disconnectVisible);

    SimulatedDevice device;
    connectTo(device);
    link.update();
    EXPECT_EQ(window.status, "Tarnwick");

    window.status = "kept";
    link.disconnect();
    EXPECT_EQ(window.status, "kept");
}

TEST_F(CalibrationLinkTest, BadEntryEndsUpdateAtItsRangeWithNothingElseChanged) {
    SimulatedDevice device;
    connectTo(device);
    const std::uint32_t handle = link.deviceHandle();
    window.status = "Error 3 from ADC_SetRangeCal.";
    window.offsetTexts[3] = "abc ";
    window.scaleTexts[3] = "also bad";

    try {
        link.update();
        FAIL() << "Update went on past a bad entry";
    } catch (const EConvertError& error) {
        EXPECT_STREQ(error.what(), "'abc ' is not a valid floating point value");
    }

    const std::vector<std::string> all = defaultWrites();
    EXPECT_EQ(device.waitForWrites(3), std::vector<std::string>(all.begin(), all.begin() + 3));
    EXPECT_EQ(window.calls.back(), "read offset 3") << "the scale of a bad offset is never read";
    EXPECT_EQ(window.status, "Error 3 from ADC_SetRangeCal.");
    EXPECT_EQ(link.deviceHandle(), handle);
    EXPECT_EQ(window.offsetTexts[3], "abc ");

    // Mended, the next Update starts again from range 0.
    window.offsetTexts[3] = "0";
    window.scaleTexts[3] = "1";
    link.update();
    std::vector<std::string> expected(all.begin(), all.begin() + 3);
    expected.insert(expected.end(), all.begin(), all.end());
    EXPECT_EQ(device.waitForWrites(expected.size()), expected);
    EXPECT_EQ(window.status, "Tarnwick");
}

TEST_F(CalibrationLinkTest, OffsetOverflowIsRaisedBeforeTheScaleIsRead) {
    SimulatedDevice device;
    connectTo(device);
    window.offsetTexts[0] = "1e309";
    window.scaleTexts[0] = "not a number";

    try {
        link.update();
        FAIL() << "an offset too large for a double was sent";
    } catch (const EOverflow& error) {
        EXPECT_STREQ(error.what(), "Floating point overflow");
    }
    EXPECT_EQ(window.calls, (std::vector<std::string>{"read offset 0"}));
    EXPECT_TRUE(device.writes().empty());
}

TEST_F(CalibrationLinkTest, DeviceDroppingTheConnectionMidwayIsReported) {
    SimulatedDevice device({"--close-after", "3"});
    connectTo(device);

    link.update();

    EXPECT_EQ(window.status, "Error " + std::to_string(ConnectionLost) + " from ADC_SetRangeCal.");
    const std::vector<std::string> all = defaultWrites();
    EXPECT_EQ(device.waitForWrites(3), std::vector<std::string>(all.begin(), all.begin() + 3));
    EXPECT_FALSE(window.connectVisible) << "the connection state is the user's to change";
    EXPECT_TRUE(window.disconnectVisible);
}

TEST_F(CalibrationLinkTest, DeviceSlowerThanTheReplyTimeOutIsReported) {
    // Greets within the library's connect time-out but answers writes too late.
    SimulatedDevice device({"--delay-ms", "2300"});
    connectTo(device);

    link.update();

    EXPECT_EQ(window.status, "Error " + std::to_string(NoReply) + " from ADC_SetRangeCal.");
}

} // namespace
} // namespace tarnwick
