// due: when each device of a records folder must be calibrated again. A
// device's calibration is its latest record of a write that the device took
// whole (outcome "written"), by start time; that record's next due date says
// when the next is due. No device and no device library.
#pragma once

#include "Compare.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick {

// due's exit status when a device is overdue, whatever else it shows.
constexpr int OverdueExit = 11;
// The most days --within takes: ten years.
constexpr int MaxWithinDays = 3660;

enum class DueStatus {
    Overdue,       // its due date is before today
    DueSoon,       // due today or within the days asked
    InDate,        // due later
    NoDueDate,     // its calibration was written without an interval
    NotCalibrated, // it has records, but none of a write it took whole
};

// "overdue", "due soon", "in date", "no due date", "not calibrated".
const char* dueStatusText(DueStatus status);

struct DueDevice {
    std::string name;
    // Its latest calibration; none when NotCalibrated.
    std::optional<DeviceRecord> calibration;
    DueStatus status = DueStatus::NoDueDate;
};

struct DueList {
    std::string folder;
    std::chrono::year_month_day today;
    int within = 0;
    // Soonest due first, then the undated, then the uncalibrated; by name
    // among equals.
    std::vector<DueDevice> devices;
    // Files of the folder that are not records, by name.
    std::vector<UnreadableFile> unreadable;
};

// The due list of `records`, all devices' records of one folder.
DueList dueListOf(const std::vector<DeviceRecord>& records, std::chrono::year_month_day today,
                  int within);
// Reads the folder `folder` (UTF-8 on Windows) and lists it. Throws
// RecordError when it is not a folder, cannot be listed or holds no device's
// record.
DueList readDueList(const std::string& folder, std::chrono::year_month_day today, int within);

// For people: one line a device, then a line of counts.
std::string dueText(const DueList& list);
// One JSON document, the "due" kind of doc/record.schema.json.
std::string dueJson(const DueList& list);
// OverdueExit, else FilesPassedOverExit when files were passed over, else 0.
int dueExitCode(const DueList& list);

} // namespace tarnwick
