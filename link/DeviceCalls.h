// The device calls that need no window: the command line runs them on ranges
// read from a file, the window's procedures (CalibrationLink.h) on its fields.
// Each goes through a DeviceLibrary, the library's three functions as this
// program reached them, and returns what happened as a value (Outcomes.h).
// Whatever a library call does to the floating-point unit is undone when it
// returns.
#pragma once

#include "Outcomes.h"

#include <cstdint>
#include <span>
#include <string>

namespace tarnwick {

// The device library's three functions: bound by the loader through the
// import table (importedLibrary(), the window), or looked up by name once a
// command needs a device (tarnwick-cli, whose help needs no library).
// The types are Quorvix.h's, cdecl being every target's default for a C
// function; importedLibrary() takes the imports' addresses into them, so a
// difference does not compile.
struct DeviceLibrary {
    std::uint32_t (*connect)(const char* host, std::int32_t reserved) = nullptr;
    void (*disconnect)(std::uint32_t handle) = nullptr;
    std::uint32_t (*setRangeCal)(std::uint32_t handle, std::int32_t range, double scale,
                                 double offset) = nullptr;
    // How its results read: a library that is not our stand-in has codes of
    // its own, whose meanings the program does not know.
    ResultCodes codes = ResultCodes::StandIn;
};

// Opens a connection to `host` (the address forms and time-outs are the device
// library's); the reason of a failure is read at once, before any other call.
ConnectOutcome connectDevice(const DeviceLibrary& library, const std::string& host);
// Closes the connection `handle`; 0 is ignored by the library.
void disconnectDevice(const DeviceLibrary& library, std::uint32_t handle);
// Sends one range's pair and adds the device's answer to `outcome`.
void writeRange(const DeviceLibrary& library, std::uint32_t handle, const RangeValues& values,
                UpdateOutcome& outcome);
// Sends every pair in the order given, whatever the device answers to each.
UpdateOutcome writeRanges(const DeviceLibrary& library, std::uint32_t handle,
                          std::span<const RangeValues> ranges);

} // namespace tarnwick
