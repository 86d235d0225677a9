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

// One side of a comparison: where it was read from and its devices by name.
struct RecordSet {
    std::string path;
    std::map<std::string, DeviceRecord> devices;
};

// Reads `path` (UTF-8 on Windows): a device record, or a folder of records,
// whose summaries and comparisons are passed over and where the latest record
// of a device by its start time stands for it. Throws RecordError for a file
// or folder that cannot be read, for a summary or a comparison given alone,
// for a folder without a device record, and for any .json file in it that is
// not one of our records.
RecordSet readRecordSet(const std::string& path);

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
    std::vector<RangeChange> ranges;
};

struct Comparison {
    std::string beforePath;
    std::string afterPath;
    std::vector<DeviceChange> changed; // by name
    std::size_t identical = 0;
};

// The devices that differ, and per device the ranges that differ: texts or
// bits changed, written in one run and not the other, or written in neither.
// A range written alike in both, or in neither file, is the same.
Comparison compareRecords(const RecordSet& before, const RecordSet& after);

// For people: one block per device that differs, then how many are identical.
std::string comparisonText(const Comparison& comparison);
// One JSON document, the "compare" kind of doc/record.schema.json.
std::string comparisonJson(const Comparison& comparison);

} // namespace tarnwick
