// The table of device faults (DeviceFaults.h) met by the calibration procedures
// with a recording window: each fault ends in its own status text, within the
// library's time-outs, with the buttons in a usable state, every range still
// attempted, and Connect working again afterwards.
#include "CalibrationLink.h"
#include "DeviceFaults.h"
#include "RecordingWindow.h"
#include "StatusTexts.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

// The procedures behind the buttons, with the recording window in place of
// the real one. Each Update starts a fresh record.
class LinkDriver final : public FaultDriver {
public:
    RecordingWindow window;
    CalibrationLink link{window};

    void typeHost(const std::string& host) override { window.hostText = host; }
    void typeEntry(int range, bool offset, const std::string& text) override {
        (offset ? window.offsetTexts : window.scaleTexts).at(static_cast<std::size_t>(range)) =
            text;
    }
    void clickConnect() override { link.connect(); }
    void clickDisconnect() override { link.disconnect(); }
    void clickUpdate() override {
        window.calls.clear();
        lastUpdate_ = link.update();
    }
    std::string caption() override { return window.status; }
    bool connectOffered() override { return window.connectVisible; }
    bool disconnectOffered() override { return window.disconnectVisible; }
    bool connected() override { return link.deviceHandle() != 0; }
    // The procedures show no error box: a bad entry's error leaves update().
    std::vector<std::string> takeErrorBoxes() override { return {}; }
    std::optional<std::vector<WriteKind>> updateKinds() override {
        std::vector<WriteKind> kinds;
        for (const RangeWrite& write : lastUpdate_.writes) {
            kinds.push_back(write.kind);
        }
        return kinds;
    }

private:
    UpdateOutcome lastUpdate_;
};

TEST(FaultMatrix, ConnectFaultsReportErrnoWithinTheTimeOut) {
    for (const ConnectFault& fault : connectFaults()) {
        SCOPED_TRACE(fault.name);
        LinkDriver driver;
        EXPECT_EQ(meetConnectFault(driver, fault), Mismatches{});
        EXPECT_EQ(connectWorksAgain(driver), Mismatches{});
    }
}

TEST(FaultMatrix, UpdateFaultsReportTheFirstCodeAndStillTryEveryRange) {
    for (const UpdateFault& fault : updateFaults()) {
        SCOPED_TRACE(fault.name);
        LinkDriver driver;
        EXPECT_EQ(meetUpdateFault(driver, fault), Mismatches{});
        // Every range was read and so attempted, even after the fault.
        EXPECT_EQ(driver.window.calls, RecordingWindow::updateCalls(updateErrorStatus(fault.code)));
        EXPECT_EQ(connectWorksAgain(driver), Mismatches{});
    }
}

} // namespace
} // namespace tarnwick
