// The calibration link: Tarnwick's logic without the window.
//
// The main window runs connect(), disconnect() and update() from its three
// buttons. They hold the one connection handle, call the device library
// (Quorvix.h), convert the entry texts (CalibrationValue.h) and report in the
// status line; they reach the window only through WindowOperations. Whatever
// a library call does to the floating-point unit is undone when it returns.
//
// The device calls themselves are DeviceCalls.h; the window's go through the
// imported library.
#pragma once

#include "DeviceCalls.h"
#include "WindowOperations.h"
#include "WindowRun.h"

#include <cstdint>
#include <string>
#include <utility>

namespace tarnwick {

class CalibrationLink {
public:
    explicit CalibrationLink(WindowOperations& window)
        : window_(window) {}

    // Opens a connection to the host text; status "Tarnwick" or
    // "Error <last error> from Connect.".
    ConnectOutcome connect();
    // Closes the connection; the status line stays as it is.
    void disconnect();
    // Writes all eight ranges. Throws EConvertError or EOverflow for a bad entry,
    // after the ranges before it were sent and with nothing else changed.
    // Otherwise returns what each range was sent and what the device answered.
    UpdateOutcome update();
    // The last Update as far as it got, stopped or not.
    const UpdateRun& lastUpdate() const { return lastUpdate_; }

    // Used by the entry conversion; the window supplies it from the user's locale.
    void setDecimalSeparator(std::string separator) { decimalSeparator_ = std::move(separator); }
    const std::string& decimalSeparator() const { return decimalSeparator_; }

    std::uint32_t deviceHandle() const { return DeviceHandle; }

private:
    WindowOperations& window_;
    std::string decimalSeparator_ = ".";
    UpdateRun lastUpdate_;
    // 0 while no connection is open; written only by connect() and disconnect().
    std::uint32_t DeviceHandle = 0;
};

} // namespace tarnwick
