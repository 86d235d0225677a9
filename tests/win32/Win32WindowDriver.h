// The main window for the runners of DeviceFaults.h: shown and active, its
// fields typed into and its buttons clicked by their own messages, its error
// boxes recorded instead of shown.
#pragma once

#include "FaultDriver.h"
#include "Win32Tests.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace tarnwick::test {

class Win32WindowDriver final : public FaultDriver {
public:
    Win32WindowDriver();
    ~Win32WindowDriver() override;
    Win32WindowDriver(const Win32WindowDriver&) = delete;
    Win32WindowDriver& operator=(const Win32WindowDriver&) = delete;

    void typeHost(const std::string& host) override;
    void typeEntry(int range, bool offset, const std::string& text) override;
    void clickConnect() override;
    void clickDisconnect() override;
    void clickUpdate() override;
    std::string caption() override;
    bool connectOffered() override;
    bool disconnectOffered() override;
    bool connected() override;
    std::vector<std::string> takeErrorBoxes() override;

    TMainForm& form() { return *form_; }

    // Every error box the window has asked for, in order.
    std::vector<ErrorBox> errorBoxes;

private:
    void typeInto(HWND field, const std::string& text);
    void click(HWND button);

    std::unique_ptr<TMainForm> form_ = std::make_unique<TMainForm>(*Application);
    std::size_t errorBoxesTaken_ = 0;
};

} // namespace tarnwick::test
