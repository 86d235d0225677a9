/*
 * Drives a real form in the test's own process through its controls and reads the outcome back
 * from them. Typing and clicking pump the queue before they return, so a test can check the result
 * at once. Application must be set before a driver is built, and because its one error box hook is
 * shared, only one driver should live at a time.
 */
#include "Win32WindowDriver.h"

#include "Controls.h"
#include "RangeUnit.h"
#include "WideText.h"

namespace tarnwick::test {

Win32WindowDriver::Win32WindowDriver() {
    form_->quitOnClose = false;
    Application->showErrorBox = [this](const ErrorBox& box) { errorBoxes.push_back(box); };
    form_->show(SW_SHOWNORMAL);
    SetForegroundWindow(form_->Form);
    pump(*form_);
}

Win32WindowDriver::~Win32WindowDriver() {
    // The hook captures this driver, so it must not outlive it.
    Application->showErrorBox = nullptr;
}

void Win32WindowDriver::typeHost(const std::string& host) {
    typeInto(form_->HostEdit, host);
}

void Win32WindowDriver::typeEntry(int range, bool offset, const std::string& text) {
    const TRangeFrame* const row = form_->RangeFrames[static_cast<std::size_t>(range)];
    typeInto(offset ? row->OffsetEdit : row->ScaleEdit, text);
}

void Win32WindowDriver::clickConnect() {
    click(form_->ConnectButton);
}

void Win32WindowDriver::clickDisconnect() {
    click(form_->DisconnectButton);
}

void Win32WindowDriver::clickUpdate() {
    click(form_->Button1);
}

std::string Win32WindowDriver::caption() {
    return textOf(form_->Form);
}

bool Win32WindowDriver::connectOffered() {
    return IsWindowVisible(form_->ConnectButton) != FALSE;
}

bool Win32WindowDriver::disconnectOffered() {
    return IsWindowVisible(form_->DisconnectButton) != FALSE;
}

bool Win32WindowDriver::connected() {
    return form_->link().deviceHandle() != 0;
}

std::vector<std::string> Win32WindowDriver::takeErrorBoxes() {
    std::vector<std::string> texts;
    // errorBoxes keeps the whole record and the index marks what was handed out: with three boxes
    // recorded and two taken, only the third is returned.
    for (; errorBoxesTaken_ < errorBoxes.size(); ++errorBoxesTaken_) {
        texts.push_back(platform::toUtf8(errorBoxes[errorBoxesTaken_].text));
    }
    return texts;
}

void Win32WindowDriver::typeInto(HWND field, const std::string& text) {
    SetWindowTextW(field, platform::toWide(text).c_str());
    pump(*form_);
}

void Win32WindowDriver::click(HWND button) {
    // A mouse press and release on the button, which then tells the window.
    SendMessageW(button, BM_CLICK, 0, 0);
    pump(*form_);
}

} // namespace tarnwick::test
