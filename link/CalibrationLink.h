// The calibration link: Tarnwick's logic without the window.
//
// The main window runs connect(), disconnect() and update() from its three
// buttons. They hold the one connection handle, call the device library
// (Quorvix.h), convert the entry texts (CalibrationValue.h) and report in the
// status line; they reach the window only through WindowOperations. Whatever
// a library call does to the floating-point unit is undone when it returns.
//
// The device calls themselves (connectDevice(), writeRange(), writeRanges(),
// disconnectDevice()) need no window: the command line runs them on a list of
// ranges read from a file, and the window's procedures run them on its
// fields. Each returns what happened as a value (Outcomes.h).
#pragma once

#include "Outcomes.h"
#include "WindowOperations.h"

#include <cstdint>
#include <span>
#include <string>
#include <utility>

namespace tarnwick {

// Opens a connection to `host` (the address forms and time-outs are the device
// library's); the reason of a failure is read at once, before any other call.
ConnectOutcome connectDevice(const std::string& host);
// Closes the connection `handle`; 0 is ignored by the library.
void disconnectDevice(std::uint32_t handle);
// Sends one range's pair and adds the device's answer to `outcome`.
void writeRange(std::uint32_t handle, const RangeValues& values, UpdateOutcome& outcome);
// Sends every pair in the order given, whatever the device answers to each.
UpdateOutcome writeRanges(std::uint32_t handle, std::span<const RangeValues> ranges);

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

    // Used by the entry conversion; the window supplies it from the user's locale.
    void setDecimalSeparator(std::string separator) { decimalSeparator_ = std::move(separator); }
    const std::string& decimalSeparator() const { return decimalSeparator_; }

    std::uint32_t deviceHandle() const { return DeviceHandle; }

private:
    WindowOperations& window_;
    std::string decimalSeparator_ = ".";
    // 0 while no connection is open; written only by connect() and disconnect().
    std::uint32_t DeviceHandle = 0;
};

} // namespace tarnwick
