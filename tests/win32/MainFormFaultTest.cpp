// The table of device faults (DeviceFaults.h) met by the Win32 window through
// its buttons, against the Linux quorvix-sim: each fault ends in the same
// caption, button spot and bounded wait as in the Qt window, no error box
// comes up, and Connect works again afterwards.
#include "Controls.h"
#include "DeviceFaults.h"
#include "WideText.h"
#include "Win32Tests.h"

#include <cctype>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace tarnwick {

// A fault by its name in test output.
void PrintTo(const ConnectFault& fault, std::ostream* out) {
    *out << fault.name;
}
void PrintTo(const UpdateFault& fault, std::ostream* out) {
    *out << fault.name;
}

namespace test {
namespace {

// The main window, shown and active, its buttons clicked by their own message.
class Win32WindowDriver final : public FaultDriver {
public:
    Win32WindowDriver() {
        form_->quitOnClose = false;
        Application->showErrorBox = [this](const ErrorBox& box) { errorBoxes.push_back(box); };
        form_->show(SW_SHOWNORMAL);
        SetForegroundWindow(form_->Form);
        pump(*form_);
    }
    ~Win32WindowDriver() override { Application->showErrorBox = nullptr; }
    Win32WindowDriver(const Win32WindowDriver&) = delete;
    Win32WindowDriver& operator=(const Win32WindowDriver&) = delete;

    void typeHost(const std::string& host) override {
        SetWindowTextW(form_->HostEdit, toWide(host).c_str());
        pump(*form_);
    }
    void clickConnect() override { click(form_->ConnectButton); }
    void clickDisconnect() override { click(form_->DisconnectButton); }
    void clickUpdate() override { click(form_->Button1); }
    std::string caption() override { return textOf(form_->Form); }
    bool connectOffered() override { return IsWindowVisible(form_->ConnectButton) != FALSE; }
    bool disconnectOffered() override { return IsWindowVisible(form_->DisconnectButton) != FALSE; }
    bool connected() override { return form_->link().deviceHandle() != 0; }

    std::vector<ErrorBox> errorBoxes;

private:
    void click(HWND button) {
        // A mouse press and release on the button, which then tells the window.
        SendMessageW(button, BM_CLICK, 0, 0);
        pump(*form_);
    }

    std::unique_ptr<TMainForm> form_ = std::make_unique<TMainForm>(*Application);
};

// A fault's name as a test name: letters and digits only.
template <typename Fault> std::string testName(const testing::TestParamInfo<Fault>& info) {
    std::string name;
    for (const char c : info.param.name) {
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name;
}

class ConnectFaultTest : public testing::TestWithParam<ConnectFault> {};
class UpdateFaultTest : public testing::TestWithParam<UpdateFault> {};

TEST_P(ConnectFaultTest, CaptionAndButtonsAsInTheTable) {
    Win32WindowDriver window;
    EXPECT_EQ(meetConnectFault(window, GetParam()), Mismatches{});
    EXPECT_EQ(connectWorksAgain(window), Mismatches{});
    EXPECT_TRUE(window.errorBoxes.empty()) << "a library failure is no error box's business";
}

TEST_P(UpdateFaultTest, CaptionAndButtonsAsInTheTable) {
    Win32WindowDriver window;
    EXPECT_EQ(meetUpdateFault(window, GetParam()), Mismatches{});
    EXPECT_EQ(connectWorksAgain(window), Mismatches{});
    EXPECT_TRUE(window.errorBoxes.empty()) << "a library failure is no error box's business";
}

INSTANTIATE_TEST_SUITE_P(Table, ConnectFaultTest, testing::ValuesIn(connectFaults()),
                         testName<ConnectFault>);
INSTANTIATE_TEST_SUITE_P(Table, UpdateFaultTest, testing::ValuesIn(updateFaults()),
                         testName<UpdateFault>);

} // namespace
} // namespace test
} // namespace tarnwick
