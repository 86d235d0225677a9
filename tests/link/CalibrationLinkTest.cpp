// Connect, Disconnect and Update against a real simulated device, with a window
// that records what the procedures asked of it.
#include "CalibrationLink.h"

#include "ConversionErrors.h"
#include "QuorvixLibrary.h"
#include "RangeTable.h"
#include "RecordingWindow.h"
#include "RefusingPort.h"
#include "SimulatedDevice.h"
#include "StatusTexts.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tarnwick {
namespace {

// Runs connect, update and disconnect of a CalibrationLink and judges them by two records: the
// calls and texts left in the RecordingWindow, and the write lines seen by a SimulatedDevice. The
// window is declared before the link because the link is built from it. Most tests start a device,
// call connectTo for a handle and an empty call list, set the entries and then run a procedure.
// Devices are locals of the test body, so they are gone before the fixture's link is destroyed.
class CalibrationLinkTest : public ::testing::Test {
protected:
    RecordingWindow window;
    CalibrationLink link{window};

    // A failed assertion returns from this helper only, not from the test that called it. The
    // calls of connecting are cleared at the end, so a test sees just those of the procedure it
    // runs next.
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
    // A leftover error makes the reset visible: a successful connect has to replace it with
    // "Tarnwick".
    window.status = "Error 7 from ADC_SetRangeCal.";

    link.connect();
    EXPECT_NE(link.deviceHandle(), 0u);
    // The whole list is compared, so an extra call or another order fails. The button is hidden
    // and the window repainted before the host is even read.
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
    // The host text is still that of the same device, so this succeeds only if disconnect really
    // let go of it.
    link.connect();
    EXPECT_NE(link.deviceHandle(), 0u);
    link.disconnect();
}

TEST_F(CalibrationLinkTest, FailedConnectReportsTheErrnoAndOffersConnectAgain) {
    struct Case {
        std::string host;
        int error;
    };
    const RefusingPort refusing;
    // The refusing port gives ECONNREFUSED, while both unusable texts, the empty one and the one
    // whose port is not a number, give EINVAL.
    const std::vector<Case> cases = {
        {refusing.hostText(), ECONNREFUSED},
        {"", EINVAL},
        {"127.0.0.1:notaport", EINVAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("host '" + c.host + "'");
        window.hostText = c.host;
        window.calls.clear();
        link.connect();
        EXPECT_EQ(link.deviceHandle(), 0u);
        const std::string expected = connectErrorStatus(c.error);
        // The status is set before Connect is shown again, and Disconnect must not appear at all.
        // Each round thus leaves the window ready for the next attempt.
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
    EXPECT_EQ(device.waitForWrites(RangeCount), SimulatedDevice::untouchedWrites());
    EXPECT_EQ(window.calls, RecordingWindow::updateCalls("Tarnwick"))
        << "Update neither hides buttons nor repaints";
}

TEST_F(CalibrationLinkTest, TypedEntriesArriveBitForBit) {
    SimulatedDevice device;
    connectTo(device);
    // The index is the range code. "-0" must keep its sign, and 1e-310 is below the smallest
    // normal double, so it has to arrive as a denormal.
    window.scaleTexts = {"2.5e-3", "-0", "  12.75  ", "1e-310", ".5", "5.", "1E+2", "1e308"};
    // Some of these end as zero: "1e-400" is too small for a double, "0e4999" is zero whatever its
    // exponent, and "-." reads as minus zero. The last has more digits than a double holds and is
    // rounded.
    window.offsetTexts = {"-0.00042", "0",
                          "1e-400",   "-1.7976931348623157e308",
                          "0e4999",   "4.9406564584124654e-324",
                          "-.",       "12345678901234567890"};

    link.update();

    // The expected lines are built from C++ literals, so the compiler's own reading of each number
    // is the reference for the conversion.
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
    // Set after connecting: the separator matters only when update converts the entries, not while
    // the link is being made.
    link.setDecimalSeparator(",");
    window.scaleTexts.fill("1,5");
    window.offsetTexts.fill("-0,25");

    link.update();

    const auto lines = device.waitForWrites(RangeCount);
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[6], SimulatedDevice::writeLine(6, 1.5, -0.25));

    // The offset of range 0 is still "-0,25" and converts, so the error can only come from this
    // scale.
    window.scaleTexts[0] = "1.5";
    EXPECT_THROW(link.update(), EConvertError) << "'.' is no separator while ',' is";
}

TEST_F(CalibrationLinkTest, FirstNonzeroResultCountsAndAllRangesAreStillSent) {
    // Range 2 answers 7 and range 4 answers 9. The status must name 7, which rules out keeping the
    // last or the largest result.
    SimulatedDevice device({"--fail", "2=7", "--fail", "4=9"});
    connectTo(device);

    link.update();

    EXPECT_EQ(window.status, "Error 7 from ADC_SetRangeCal.");
    const auto lines = device.waitForWrites(RangeCount);
    ASSERT_EQ(lines.size(), 8u);
    // The fourth argument is the result the device gave; the line for range 7 leaves it out
    // because that write succeeded.
    EXPECT_EQ(lines[2], SimulatedDevice::writeLine(2, 1.0, 0.0, 7));
    EXPECT_EQ(lines[4], SimulatedDevice::writeLine(4, 1.0, 0.0, 9));
    EXPECT_EQ(lines[7], SimulatedDevice::writeLine(7, 1.0, 0.0));
}

// The outcome as a value, which the caption and the command line are made from.
TEST_F(CalibrationLinkTest, UpdateReturnsWhatEachRangeWasSentAndAnswered) {
    // Here the first failure has the larger code, 9 before 7. Together with the test above, this
    // rules out the smallest result as well.
    SimulatedDevice device({"--fail", "3=9", "--fail", "6=7"});
    connectTo(device);
    window.scaleTexts[3] = "0.1";
    window.offsetTexts[6] = "-2.5";

    const UpdateOutcome outcome = link.update();

    EXPECT_EQ(outcome.firstError(), 9u);
    EXPECT_EQ(statusText(outcome), window.status);
    const auto lines = device.waitForWrites(RangeCount);
    ASSERT_EQ(outcome.writes.size(), lines.size());
    // Each device line is rebuilt from the outcome's own values and result, so a mismatch between
    // what was returned and what was sent shows at its range.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const RangeWrite& write = outcome.writes[i];
        EXPECT_EQ(SimulatedDevice::writeLine(write.values.range, write.values.scale,
                                             write.values.offset, write.result),
                  lines[i]);
    }
    EXPECT_EQ(outcome.writes[3].values.scale, 0.1);
    EXPECT_EQ(outcome.writes[6].values.offset, -2.5);
}

TEST_F(CalibrationLinkTest, ResultWithAllBitsSetIsShownUnsigned) {
    // 4294967295 is 2^32 - 1; printed as a signed 32-bit number it would read -1.
    SimulatedDevice device({"--fail", "5=4294967295"});
    connectTo(device);

    link.update();

    EXPECT_EQ(window.status, "Error 4294967295 from ADC_SetRangeCal.");
}

TEST_F(CalibrationLinkTest, UpdateWithoutConnectionReportsTheLibraryCodeAndSuccessRestoresStatus) {
    // No connect has run, so there is no handle. The failure comes back as a result code and lands
    // in the status like a device's own error; nothing is thrown and the buttons stay as they
    // were.
    link.update();
    EXPECT_EQ(window.status, updateErrorStatus(quorvix::ErrorNoConnection));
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
    // Both entries of range 3 are bad, so the message tells which was read first. The trailing
    // space must come back in the quoted text.
    window.offsetTexts[3] = "abc ";
    window.scaleTexts[3] = "also bad";

    try {
        link.update();
        FAIL() << "Update went on past a bad entry";
    } catch (const EConvertError& error) {
        EXPECT_STREQ(error.what(), "'abc ' is not a valid floating point value");
    }

    const std::vector<std::string> all = SimulatedDevice::untouchedWrites();
    // Ranges 0 to 2 were sent before range 3 was converted, and they are not taken back.
    EXPECT_EQ(device.waitForWrites(3), SimulatedDevice::untouchedWrites(3));
    EXPECT_EQ(window.calls.back(), "read offset 3") << "the scale of a bad offset is never read";
    EXPECT_EQ(window.status, "Error 3 from ADC_SetRangeCal.");
    EXPECT_EQ(link.deviceHandle(), handle);
    EXPECT_EQ(window.offsetTexts[3], "abc ");

    // Mended, the next Update starts again from range 0.
    window.offsetTexts[3] = "0";
    window.scaleTexts[3] = "1";
    link.update();
    // The device keeps the three lines of the broken run, so the full list is those three followed
    // by all eight of the new run, eleven in total.
    std::vector<std::string> expected(all.begin(), all.begin() + 3);
    expected.insert(expected.end(), all.begin(), all.end());
    EXPECT_EQ(device.waitForWrites(expected.size()), expected);
    EXPECT_EQ(window.status, "Tarnwick");
}

TEST_F(CalibrationLinkTest, OffsetOverflowIsRaisedBeforeTheScaleIsRead) {
    SimulatedDevice device;
    connectTo(device);
    window.offsetTexts[0] = "1e309";
    // If the scale were converted first, this text would raise EConvertError, which the handler
    // below does not catch.
    window.scaleTexts[0] = "not a number";

    try {
        link.update();
        FAIL() << "an offset too large for a double was sent";
    } catch (const EOverflow& error) {
        EXPECT_STREQ(error.what(), "Floating point overflow");
    }
    EXPECT_EQ(window.calls, (std::vector<std::string>{"read offset 0"}));
    // Range 0 itself failed, so not even one write may have gone out; there is no count to wait
    // for.
    EXPECT_TRUE(device.writes().empty());
}

} // namespace
} // namespace tarnwick
