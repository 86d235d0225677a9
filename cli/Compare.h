// compare: what changed between two runs, from their records alone. Each side
// is a device record or a records folder; devices are matched by name, and
// per range the texts, the bits and whether the device took them are set side
// by side. Only what differs is shown. No device and no device library.
#pragma once

#include "RecordReader.h"

#include <map>
#include <string>
#include <vector>

namespace tarnwick {

// A file in a records folder that is not one of our records, and why.
struct UnreadableFile {
    std::string file;
    RecordError error;
};

// One side of a comparison: where it was read from and its devices by name.
struct RecordSet {
    std::string path;
    std::map<std::string, DeviceRecord> devices;
    // Passed over, in the order of their names.
    std::vector<UnreadableFile> unreadable;
};

// Reads `path` (UTF-8 on Windows): a device record, or a folder of records,
// whose summaries and comparisons are passed over and where the latest record
// of a device by its start time stands for it. A .json file in a folder that
// is not one of our records is passed over and kept in `unreadable`. Throws
// RecordError for a file or folder that cannot be read, for a summary or a
// comparison given alone, and for a folder without a device record (the
// error of its first unreadable file, when it has one).
RecordSet readRecordSet(const std::string& path);

// What compare and due read a records folder with: whether `path` is a
// folder; its .json files by name (RecordError when it cannot be listed);
// one file read as a record (RecordError when it is not one); and which of
// two records of one device is the later, by start time, then by name.
bool isRecordFolder(const std::string& path);
std::vector<std::string> recordFilesIn(const std::string& folder);
Record readRecordFile(const std::string& path);
bool laterRecord(const DeviceRecord& record, const DeviceRecord& than);

struct RangeChange {
    std::int32_t range = 0;
    // None: the range was not in that run's file.
    std::optional<RecordRange> before;
    std::optional<RecordRange> after;
};

struct DeviceChange {
    std::string name;
    // None: the device is only on the other side.
    std::optional<DeviceRecord> before;
    std::optional<DeviceRecord> after;
    // Texts or bits changed, or written in one run and not the other.
    std::vector<RangeChange> ranges;
    // In a file of either run, written in neither: a note, not a difference.
    std::vector<RangeChange> unwritten;

    bool differs() const;
};

struct Comparison {
    std::string beforePath;
    std::string afterPath;
    // The devices that differ or carry a note, by name.
    std::vector<DeviceChange> devices;
    std::size_t identical = 0;
    // Both sides' files that were passed over.
    std::vector<UnreadableFile> unreadable;
};

// The devices that differ, and per device the ranges that differ: texts or
// bits changed, or written in one run and not the other. A range written
// alike in both, or in neither file, is the same; one in a file but written in
// neither run is a note.
Comparison compareRecords(const RecordSet& before, const RecordSet& after);

// For people: one block per device that differs or carries a note, then how
// many are identical.
std::string comparisonText(const Comparison& comparison);
// One JSON document, the "compare" kind of doc/record.schema.json.
std::string comparisonJson(const Comparison& comparison);

// compare's exit statuses beyond the outcomes' 0 and 1 (a side that cannot be
// read at all): the runs differ; or some files of a folder were passed over,
// so a device's latest record may be missing, whatever the rest shows.
constexpr int RecordsDifferExit = 6;
constexpr int FilesPassedOverExit = 7;
int comparisonExitCode(const Comparison& comparison);

} // namespace tarnwick
