// A fleet: many devices written from one file in one run. The fleet file is
// CSV with the header "device,host,file": a name of the device's own, its
// address as --host takes it and its calibration file, relative to the fleet
// file's folder. After these, the columns "references" (ids of the
// references file, separated by ';'), "interval" (as --interval takes it),
// "readings" (the device's as-found sheet) and "in-device" (the constants the
// sheet was taken through), the last two relative to the fleet file's folder,
// may follow in any order, each cell of them empty or not. The whole fleet,
// every calibration file and every sheet's fit are checked before any device
// is touched; then each device gets one connection, its ranges in range order,
// a few devices at a time.
#pragma once

#include "CalibrationFile.h"
#include "DeviceCalls.h"
#include "Outcomes.h"
#include "References.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tarnwick {

struct FleetDevice {
    std::string name;
    std::string host;
    // The calibration file as read: resolved from the fleet file's folder.
    std::string file;
    // Where the device stands in the fleet file.
    int line = 0;
    std::vector<CalibrationRow> rows;
    std::vector<RangeValues> values;
    // Of the bytes that were read and checked, for the device's record.
    std::string fileSha256;
    // Its own cells of the "references" and "interval" columns.
    std::vector<std::string> references;
    std::optional<Interval> interval;
    // With a sheet of readings: its fit, as the record's "calibration" object.
    std::optional<std::string> calibration;
};

struct Fleet {
    std::string path;
    std::vector<FleetDevice> devices;
    // Of the fleet file's bytes as read.
    std::string sha256;
};

// Reads the fleet file and every calibration file it names, converts every
// entry, and fits every sheet of readings, decided under `tolerances` when
// given. Throws CalibrationFileError naming the fleet file and its line; for a
// bad calibration file or sheet, its own file and line follow.
Fleet readFleet(const std::string& path, const std::optional<std::string>& tolerances = {});

struct DeviceResult {
    const FleetDevice* device = nullptr;
    Outcome outcome = Outcome::NotStarted;
    ConnectOutcome connection;
    // The ranges tried, in order.
    UpdateOutcome update;
    // When its connection was begun and when it ended, for its record.
    std::chrono::system_clock::time_point started;
    std::chrono::system_clock::time_point ended;
};

struct FleetHooks {
    // The address as the device library takes it.
    std::function<std::string(const std::string&)> hostText;
    // Read before each device and each range.
    std::function<bool()> stopRequested;
    // Called as each device begins and as it finishes, one call at a time.
    std::function<void(const FleetDevice&)> started;
    std::function<void(const DeviceResult&)> finished;
};

// Writes every device, `jobs` at a time, each over one connection. Returns the
// results in the fleet file's order; a device not started is NotStarted.
std::vector<DeviceResult> runFleet(const Fleet& fleet, unsigned jobs, const DeviceLibrary& library,
                                   const FleetHooks& hooks);

// One line, without its newline: the name, the host, the outcome (with how
// many ranges its file names, when not all), each range not written with its
// label, kind, code and meaning (neighbours that came alike as one run,
// "ranges 1-7"), then what to do: "write again", "check the device".
std::string deviceLine(const DeviceResult& result);
// "40 devices: 37 written, 2 refused, 1 not reached" and, when any need
// attention, a second line naming them; each line ends in a newline.
std::string fleetSummary(const std::vector<DeviceResult>& results);
// The devices finished so far, how many need attention and which are under
// way (the first by name, the rest counted), for a progress line:
// "3/40 devices, 1 needs attention; under way: adc-04 and 3 more".
std::string fleetProgress(std::size_t done, std::size_t all, std::size_t attention,
                          const std::vector<const FleetDevice*>& underWay);
// The exit status of the worst outcome met, by the outcomes' ranks; 0 when
// every device was written.
int fleetExitCode(const std::vector<DeviceResult>& results);

} // namespace tarnwick
