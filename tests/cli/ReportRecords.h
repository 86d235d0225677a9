// Records for the report's tests, made by real runs against simulated
// devices: a device calibrated with readings, references, conditions, an
// interval and its as-left record; one written plainly by an operator whose
// name is markup; one not reached. Beside them a history: one real record
// copied with its times moved back by months and a constant changed, since a
// run cannot be dated in the past.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tarnwick {

struct ReportRecordsFolder {
    std::filesystem::path folder;  // the three devices' records and summaries
    std::filesystem::path history; // four records of "bench-2" over nine months
    std::filesystem::path lab;     // a lab file whose name is markup
    // The device records' files in `folder`, and in `history`.
    std::vector<std::filesystem::path> records;
    std::vector<std::filesystem::path> historyRecords;
};

// Made once per test program, in a temporary folder of its own.
const ReportRecordsFolder& reportRecords();

// The certificate number of the record in `file`, as a report prints it:
// "TW-" and the first sixteen hex digits of its SHA-256 in groups of four.
std::string certificateNumberOf(const std::filesystem::path& file);

} // namespace tarnwick
