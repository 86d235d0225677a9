/*
 * Turns a folder's records into a worklist of devices and renders it as a text table or as JSON.
 * readDueList gathers the device records and sets aside the files that failed, and dueListOf keeps
 * one calibration per device, gives it a status and sorts. The status must be set before the sort,
 * which ranks by it and reads a due date on its strength. dueText, dueJson and dueExitCode then
 * read the finished list without changing it.
 */
#include "Due.h"

#include "PrintableText.h"
#include "References.h"
#include "Report.h"

#include <algorithm>
#include <array>
#include <map>

namespace tarnwick {

namespace {

using namespace std::chrono;

// A write with any other outcome does not count, so the device's earlier calibration stays in
// force.
bool isCalibration(const DeviceRecord& record) {
    return record.command == "write" && record.outcome == "written";
}

// Both ends of the window belong to it: with `within` 30, a date 30 days ahead is due soon and one
// 31 days ahead is in date; with 0, today alone is due soon.
DueStatus statusOf(const DueDevice& device, sys_days today, int within) {
    if (!device.calibration) {
        return DueStatus::NotCalibrated;
    }
    if (!device.calibration->nextDue) {
        return DueStatus::NoDueDate;
    }
    // As sys_days the date is a count of days, so adding `within` crosses month and year ends
    // correctly.
    const sys_days due{*isoDate(*device.calibration->nextDue)};
    if (due < today) {
        return DueStatus::Overdue;
    }
    return due <= today + days{within} ? DueStatus::DueSoon : DueStatus::InDate;
}

// Counts the UTF-8 bytes that do not continue a character (10xxxxxx), so "5 Ω", four bytes long,
// counts as 3.
std::size_t characters(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

std::string jsonText(const std::optional<std::string>& text) {
    return text ? jsonString(*text) : std::string("null");
}

// Order of the counts in dueText's last line; a status left out here would be missing from that
// line while its devices still count in the total.
constexpr std::array StatusOrder = {DueStatus::Overdue, DueStatus::DueSoon, DueStatus::InDate,
                                    DueStatus::NoDueDate, DueStatus::NotCalibrated};

} // namespace

// These words also go into the JSON as the status values, so rewording one changes what readers of
// that document must match.
const char* dueStatusText(DueStatus status) {
    switch (status) {
    case DueStatus::Overdue:
        return "overdue";
    case DueStatus::DueSoon:
        return "due soon";
    case DueStatus::InDate:
        return "in date";
    case DueStatus::NoDueDate:
        return "no due date";
    case DueStatus::NotCalibrated:
        break;
    }
    return "not calibrated";
}

DueList dueListOf(const std::vector<DeviceRecord>& records, year_month_day today, int within) {
    DueList list;
    list.today = today;
    list.within = within;
    std::map<std::string, DueDevice> devices;
    for (const DeviceRecord& record : records) {
        // The entry is made before the calibration test, so a device without any calibration is
        // still listed.
        DueDevice& device = devices[record.name()];
        device.name = record.name();
        if (isCalibration(record) &&
            (!device.calibration || laterRecord(record, *device.calibration))) {
            device.calibration = record;
        }
    }
    for (auto& [name, device] : devices) {
        // `device` refers into the map, so the status has to be stored before the move empties the
        // entry.
        device.status = statusOf(device, sys_days{today}, within);
        list.devices.push_back(std::move(device));
    }
    // A worklist: what is due first on top; the map left them by name.
    std::stable_sort(list.devices.begin(), list.devices.end(),
                     [](const DueDevice& a, const DueDevice& b) {
                         // Overdue, due soon and in date share rank 0, because their due dates
                         // alone already put them in that order.
                         const auto rank = [](const DueDevice& d) {
                             return d.status == DueStatus::NotCalibrated ? 2
                                    : d.status == DueStatus::NoDueDate   ? 1
                                                                         : 0;
                         };
                         if (rank(a) != rank(b)) {
                             return rank(a) < rank(b);
                         }
                         // The rank is tested first because rank 0 guarantees a calibration with a
                         // due date. ISO dates sort as text in calendar order, and equal dates
                         // compare false both ways, which leaves the stable sort to keep them by
                         // name.
                         return rank(a) == 0 && *a.calibration->nextDue < *b.calibration->nextDue;
                     });
    return list;
}

DueList readDueList(const std::string& folder, year_month_day today, int within) {
    if (!isRecordFolder(folder)) {
        throw RecordError(folder, 0, 0, "not a records folder");
    }
    std::vector<DeviceRecord> records;
    std::vector<UnreadableFile> unreadable;
    for (const std::string& file : recordFilesIn(folder)) {
        try {
            // A summary or comparison reads without error but holds no device, so it is skipped
            // without entering `unreadable`.
            if (std::optional<DeviceRecord> record = readRecordFile(file).device) {
                records.push_back(std::move(*record));
            }
        } catch (const RecordError& error) {
            unreadable.push_back({file, error});
        }
    }
    // If one damaged record is all the folder holds, its own error is thrown; the general message
    // is for folders where nothing failed to read.
    if (records.empty()) {
        if (!unreadable.empty()) {
            throw unreadable.front().error;
        }
        throw RecordError(folder, 0, 0, "a folder without a device's record");
    }
    DueList list = dueListOf(records, today, within);
    list.folder = folder;
    list.unreadable = std::move(unreadable);
    return list;
}

std::string dueText(const DueList& list) {
    // The headings are a row like the others, so they count towards the widths: the second column
    // is at least the 10 characters of "calibrated".
    std::vector<std::array<std::string, 4>> rows = {{"device", "calibrated", "due", "status"}};
    for (const DueDevice& device : list.devices) {
        const auto& calibration = device.calibration;
        rows.push_back({printableText(device.name),
                        calibration ? calibration->startTime.substr(0, 10) : "-",
                        calibration && calibration->nextDue ? *calibration->nextDue : "-",
                        dueStatusText(device.status)});
    }
    std::array<std::size_t, 4> widths{};
    for (const auto& row : rows) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            widths[i] = std::max(widths[i], characters(row[i]));
        }
    }
    std::string text;
    for (const auto& row : rows) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            text += row[i];
            if (i + 1 < row.size()) {
                // A 6-character name in a 10-character column gets 10 - 6 + 2 = 6 spaces. The last
                // column gets none, so lines do not end in blanks.
                text.append(widths[i] - characters(row[i]) + 2, ' ');
            }
        }
        text += '\n';
    }
    std::string counts;
    for (const DueStatus status : StatusOrder) {
        const auto n = std::count_if(list.devices.begin(), list.devices.end(),
                                     [&](const DueDevice& d) { return d.status == status; });
        // Statuses without a device are left out, giving for example "3 devices: 1 overdue, 2 in
        // date".
        if (n != 0) {
            counts +=
                (counts.empty() ? "" : ", ") + std::to_string(n) + " " + dueStatusText(status);
        }
    }
    return text + std::to_string(list.devices.size()) +
           (list.devices.size() == 1 ? " device: " : " devices: ") + counts + "\n";
}

// A device without a calibration keeps all its keys, with null for those taken from the record.
// The exitCode field is dueExitCode's answer; the process can still end with another status when
// finish fails.
std::string dueJson(const DueList& list) {
    std::string devices;
    for (const DueDevice& device : list.devices) {
        const auto& calibration = device.calibration;
        devices += (devices.empty() ? "\n" : ",\n") + std::string("    {\"device\": ") +
                   jsonString(device.name) +
                   ", \"host\": " + jsonText(calibration ? calibration->host : std::nullopt) +
                   ",\n     \"record\": " +
                   jsonText(calibration ? std::optional(calibration->file) : std::nullopt) +
                   ",\n     \"calibrated\": " +
                   jsonText(calibration ? std::optional(calibration->startTime) : std::nullopt) +
                   ", \"nextDue\": " + jsonText(calibration ? calibration->nextDue : std::nullopt) +
                   ", \"status\": " + jsonString(dueStatusText(device.status)) + "}";
    }
    std::string unreadable;
    for (const UnreadableFile& file : list.unreadable) {
        unreadable += (unreadable.empty() ? "\n" : ",\n") + std::string("    {\"file\": ") +
                      jsonString(file.file) + ", \"error\": " + jsonString(file.error.message()) +
                      "}";
    }
    return "{\n  \"record\": \"due\",\n  \"program\": \"tarnwick-cli\",\n  \"version\": " +
           jsonString(TARNWICK_VERSION) + ",\n  \"folder\": " + jsonString(list.folder) +
           ",\n  \"today\": " + jsonString(isoDateText(list.today)) +
           ",\n  \"within\": " + std::to_string(list.within) + ",\n  \"devices\": [" + devices +
           (devices.empty() ? "]" : "\n  ]") + ",\n  \"unreadable\": [" + unreadable +
           (unreadable.empty() ? "]" : "\n  ]") +
           ",\n  \"exitCode\": " + std::to_string(dueExitCode(list)) + "\n}\n";
}

// Devices that are due soon, undated or uncalibrated do not raise the status.
int dueExitCode(const DueList& list) {
    if (std::any_of(list.devices.begin(), list.devices.end(),
                    [](const DueDevice& d) { return d.status == DueStatus::Overdue; })) {
        return OverdueExit;
    }
    return list.unreadable.empty() ? 0 : FilesPassedOverExit;
}

} // namespace tarnwick
