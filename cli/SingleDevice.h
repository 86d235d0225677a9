// The steps check FILE, connect and write FILE share for one device: a
// report begun, the file read into it, the device met, and the report
// finished (standard error, the records, then standard output).
#pragma once

#include "Commands.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tarnwick {

// The report as the run starts; with --json or --records also the facts
// a record holds (reading the zone data and hashing the library cost a text
// report time).
Report startReport(const Invocation& invocation);
// Reads and converts the file into the report, or marks it a bad file.
void readCalibration(Report& report, const Invocation& invocation);

// What a command does over the open connection: it sets the report's outcome.
using ConnectedWork = std::function<void(const DeviceLibrary&, std::uint32_t handle, Report&)>;
// Loads the library, connects, does `work` (none: connect alone), and
// disconnects. The exit status when the run ends before the device is met
// (the records folder, the library); none otherwise.
std::optional<int> meetDevice(Report& report, const Invocation& invocation,
                              const ConnectedWork& work);

// Ends the record's time, says what failed, saves the records, prints the
// report followed by `tail`, and returns the exit status.
int finishReport(Report& report, const Invocation& invocation,
                 const std::string& tail = std::string());

} // namespace tarnwick
