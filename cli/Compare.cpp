/*
 * Reads two sets of device records, joins them by device name and renders what differs.
 * readRecordSet turns one record file, or the .json files of a folder, into one record per name;
 * compareRecords pairs two such sets into a Comparison, which holds the changed devices in full
 * and the identical ones as a bare count. comparisonText and comparisonJson both render that
 * Comparison, one for a person and one for a program, and leave the choice of what counts as
 * changed to compareRecords.
 */
#include "Compare.h"

#include "CalibrationFile.h"
#include "PrintableText.h"
#include "RangeTable.h"
#include "Report.h"

#include <algorithm>
#include <filesystem>

namespace tarnwick {

namespace {

namespace fs = std::filesystem;

// A record is a few KiB; even eight ranges of the longest entries a
// calibration file can hold, every byte escaped, stay well below this.
constexpr std::size_t RecordLimit = 1024 * 1024;

// Going through char8_t makes the path take the bytes as UTF-8; a plain char string would be read
// in the platform's own narrow encoding.
fs::path pathOf(const std::string& utf8) {
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8Of(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

Record readRecordFile(const std::string& path) {
    std::string text;
    try {
        text = readInputFile(path, RecordLimit, "record");
    } catch (const CalibrationFileError& error) {
        // Rethrown as RecordError, with the reason kept, so that a file that cannot be read fails
        // with the same type as the refusals in readRecordSet.
        throw RecordError(path, 0, 0, error.reason());
    }
    return parseRecord(text, path);
}

// Two records of one device with the same start time: the later of two runs
// in one second took the longer name ("-2", "-10").
bool later(const DeviceRecord& record, const DeviceRecord& than) {
    if (record.startTime != than.startTime) {
        return record.startTime > than.startTime;
    }
    // Length goes before text because text order alone would put "-2" after "-10". Names of equal
    // length, such as "-2" and "-3", are left to the text comparison below.
    if (record.file.size() != than.file.size()) {
        return record.file.size() > than.file.size();
    }
    return record.file > than.file;
}

// Text and bits must both agree, so "1" against "1.0" is a difference even where the bits are the
// same.
bool sameValues(const RecordRange& a, const RecordRange& b, bool scale) {
    return scale ? a.scaleText == b.scaleText && a.scaleBits == b.scaleBits
                 : a.offsetText == b.offsetText && a.offsetBits == b.offsetBits;
}

// False for a range the record lacks and for one without a kind, since an empty optional never
// equals a string.
bool written(const std::optional<RecordRange>& range) {
    return range && range->kind == "written";
}

// A range's kind as a person reads it; a record that never wrote has none.
std::string kindText(const std::optional<RecordRange>& range) {
    if (!range) {
        return "not in the file";
    }
    if (!range->kind || *range->kind == "not-sent") {
        return "not sent";
    }
    return *range->kind;
}

std::string valueText(const RecordRange& range, bool scale) {
    return printableText(scale ? range.scaleText : range.offsetText) + " (" +
           (scale ? range.scaleBits : range.offsetBits) + ")";
}

std::string hostText(const std::optional<DeviceRecord>& record) {
    return record && record->host ? printableText(*record->host) : std::string("no host");
}

// The bare word null marks an absent value; a host whose text is "null" comes out quoted and stays
// distinct from it.
std::string jsonOptionalString(const std::optional<std::string>& text) {
    return text ? jsonString(*text) : std::string("null");
}

std::string jsonSide(const std::optional<DeviceRecord>& record) {
    if (!record) {
        return "null";
    }
    return "{\"host\": " + jsonOptionalString(record->host) +
           ", \"record\": " + jsonString(record->file) +
           ", \"startTime\": " + jsonString(record->startTime) + "}";
}

// A range without a kind keeps a null here, where kindText gives it the same words as "not-sent".
std::string jsonRange(const std::optional<RecordRange>& range) {
    if (!range) {
        return "null";
    }
    return "{\"kind\": " + jsonOptionalString(range->kind) +
           ", \"scaleText\": " + jsonString(range->scaleText) +
           ", \"scaleBits\": " + jsonString(range->scaleBits) +
           ",\n           \"offsetText\": " + jsonString(range->offsetText) +
           ", \"offsetBits\": " + jsonString(range->offsetBits) + "}";
}

} // namespace

RecordSet readRecordSet(const std::string& path) {
    RecordSet set;
    set.path = path;
    std::error_code error;
    // The error_code form does not throw: a path that is missing or cannot be examined counts as
    // no folder and goes on to be read as a file.
    if (!fs::is_directory(pathOf(path), error)) {
        Record record = readRecordFile(path);
        // Asked before the device check, whose message would call a summary without a device a
        // comparison.
        if (record.kind == "summary") {
            throw RecordError(path, 0, 0,
                              "a run's summary record: give its folder, or a device's record");
        }
        if (!record.device) {
            throw RecordError(path, 0, 0, "a comparison, not a device's record");
        }
        // The name is taken before the record is moved from; inside the emplace call the order of
        // the two arguments would not be fixed.
        std::string name = record.device->name();
        set.devices.emplace(std::move(name), std::move(*record.device));
        return set;
    }
    std::vector<std::string> files;
    try {
        // Only the folder itself is listed, not its subfolders. Errors from is_directory() and
        // from stepping to the next entry reach the same catch as a failed opening.
        for (const fs::directory_entry& entry : fs::directory_iterator(pathOf(path))) {
            if (entry.path().extension() == ".json" && !entry.is_directory()) {
                files.push_back(utf8Of(entry.path()));
            }
        }
    } catch (const fs::filesystem_error& failure) {
        throw RecordError(path, 0, 0, std::string("cannot list the folder: ") + failure.what());
    }
    // A directory is listed in no particular order. Sorting makes repeated runs read the files
    // alike, so the same unreadable file is reported first each time.
    std::sort(files.begin(), files.end());
    for (const std::string& file : files) {
        // A run's summary and a comparison kept beside the records are not
        // devices.
        std::optional<DeviceRecord> record = readRecordFile(file).device;
        if (!record) {
            continue;
        }
        std::string name = record->name();
        const auto known = set.devices.find(name);
        if (known == set.devices.end()) {
            set.devices.emplace(std::move(name), std::move(*record));
        } else if (later(*record, known->second)) {
            // Several runs of one device in a folder shrink to the latest: of records started at
            // 10:00 and 11:00 on one day, the second stays whichever is read first.
            known->second = std::move(*record);
        }
    }
    // Refused here, since an empty set would otherwise make every device of the other side look
    // added or removed.
    if (set.devices.empty()) {
        throw RecordError(path, 0, 0, "a folder without a device's record");
    }
    return set;
}

// Gathers both sets in one map, where operator[] creates a missing entry, so a device known to one
// side alone still appears, with its other side empty. The map also puts the changed devices in
// name order.
Comparison compareRecords(const RecordSet& before, const RecordSet& after) {
    Comparison comparison;
    comparison.beforePath = before.path;
    comparison.afterPath = after.path;
    std::map<std::string, DeviceChange> devices;
    for (const auto& [name, record] : before.devices) {
        devices[name].before = record;
    }
    for (const auto& [name, record] : after.devices) {
        devices[name].after = record;
    }
    for (auto& [name, device] : devices) {
        device.name = name;
        // The order of the tests matters: the hosts are read only once both sides are known to
        // exist. A changed host alone is enough to list the device, even with no range to show.
        bool differs = !device.before || !device.after || device.before->host != device.after->host;
        if (device.before && device.after) {
            // Walks the known range numbers, not the records' entries: changes come out in range
            // order, an entry with a number outside 0 to RangeCount - 1 is ignored, and of two
            // entries for one range the first counts.
            for (std::int32_t range = 0; range < RangeCount; ++range) {
                const auto find = [&](const DeviceRecord& record) -> std::optional<RecordRange> {
                    const auto it = std::find_if(
                        record.ranges.begin(), record.ranges.end(),
                        [&](const RecordRange& entry) { return entry.range == range; });
                    return it == record.ranges.end() ? std::nullopt
                                                     : std::optional<RecordRange>(*it);
                };
                RangeChange change{range, find(*device.before), find(*device.after)};
                // Equal means absent from both records, or written in both with the same scale and
                // offset. A range marked "not-sent" on both sides is therefore listed even when
                // its values agree, because neither run shows it written to the device.
                const bool same = (!change.before && !change.after) ||
                                  (written(change.before) && written(change.after) &&
                                   sameValues(*change.before, *change.after, true) &&
                                   sameValues(*change.before, *change.after, false));
                if (!same) {
                    device.ranges.push_back(std::move(change));
                }
            }
        }
        if (differs || !device.ranges.empty()) {
            comparison.changed.push_back(std::move(device));
        } else {
            ++comparison.identical;
        }
    }
    return comparison;
}

std::string comparisonText(const Comparison& comparison) {
    std::string text;
    for (const DeviceChange& device : comparison.changed) {
        text += printableText(device.name);
        // Each device came from at least one set, so once `after` is known to be missing, `before`
        // must be there. Past these two checks both sides can be dereferenced.
        if (!device.after) {
            text += "  " + hostText(device.before) + "  only in the old records\n";
            continue;
        }
        if (!device.before) {
            text += "  " + hostText(device.after) + "  only in the new records\n";
            continue;
        }
        text += "  " + hostText(device.before);
        if (device.before->host != device.after->host) {
            text += " -> " + hostText(device.after);
        }
        text += "\n";
        for (const RangeChange& change : device.ranges) {
            std::vector<std::string> parts;
            const bool oldWritten = written(change.before);
            const bool newWritten = written(change.after);
            if (oldWritten != newWritten) {
                parts.push_back(std::string("written in the ") + (oldWritten ? "old" : "new") +
                                " run only (old: " + kindText(change.before) +
                                ", new: " + kindText(change.after) + ")");
            } else if (!oldWritten) {
                // Two written ranges get no such part; for them only the value differences below
                // are left to tell.
                parts.push_back("written in neither run (old: " + kindText(change.before) +
                                ", new: " + kindText(change.after) + ")");
            }
            // Values are compared whatever the kinds, so one range can give two parts: written in
            // the old run only, and a scale that also changed.
            if (change.before && change.after) {
                for (const bool scale : {true, false}) {
                    if (!sameValues(*change.before, *change.after, scale)) {
                        parts.push_back(std::string(scale ? "scale " : "offset ") +
                                        valueText(*change.before, scale) + " -> " +
                                        valueText(*change.after, scale));
                    }
                }
            }
            // at() throws for a number outside the table; compareRecords produces only numbers
            // below RangeCount.
            text += "  range " + std::to_string(change.range) + " (" +
                    std::string(RangeNames.at(static_cast<std::size_t>(change.range))) + "): ";
            for (std::size_t i = 0; i < parts.size(); ++i) {
                text += (i == 0 ? "" : "; ") + parts[i];
            }
            text += "\n";
        }
    }
    // With 3 identical devices and 1 changed, the line reads "3 of 4 devices identical."; the
    // total, not the identical count, chooses the singular.
    const std::size_t total = comparison.identical + comparison.changed.size();
    text += std::to_string(comparison.identical) + " of " + std::to_string(total) +
            (total == 1 ? " device" : " devices") + " identical.\n";
    return text;
}

// Builds the JSON by hand, so text from records and paths has to pass through jsonString to be
// quoted. It skips printableText, which the text report applies to names, hosts and values.
std::string comparisonJson(const Comparison& comparison) {
    std::string devices = "[";
    for (std::size_t i = 0; i < comparison.changed.size(); ++i) {
        const DeviceChange& device = comparison.changed[i];
        std::string ranges = "[";
        for (std::size_t r = 0; r < device.ranges.size(); ++r) {
            const RangeChange& change = device.ranges[r];
            const bool oldWritten = written(change.before);
            const bool newWritten = written(change.after);
            std::string changed;
            // A range missing from one side leaves this list empty; the null side and "written"
            // then carry the difference.
            if (change.before && change.after) {
                for (const bool scale : {true, false}) {
                    if (!sameValues(*change.before, *change.after, scale)) {
                        changed += std::string(changed.empty() ? "" : ", ") +
                                   (scale ? "\"scale\"" : "\"offset\"");
                    }
                }
            }
            // The separator goes in front of each entry, so none trails after the last, and an
            // empty list closes as "[]" on one line.
            ranges += r == 0 ? "\n" : ",\n";
            ranges += "      {\"range\": " + std::to_string(change.range) + ", \"label\": " +
                      jsonString(RangeNames.at(static_cast<std::size_t>(change.range))) +
                      ", \"written\": " +
                      jsonString(oldWritten && newWritten ? "both"
                                 : oldWritten             ? "old"
                                 : newWritten             ? "new"
                                                          : "neither") +
                      ", \"changed\": [" + changed +
                      "],\n       \"old\": " + jsonRange(change.before) +
                      ",\n       \"new\": " + jsonRange(change.after) + "}";
        }
        ranges += device.ranges.empty() ? "]" : "\n    ]";
        devices += i == 0 ? "\n" : ",\n";
        // A device found on one side has null for the other and an empty range list, so that empty
        // list does not mean that its ranges agree.
        devices += "    {\"device\": " + jsonString(device.name) +
                   ",\n     \"old\": " + jsonSide(device.before) +
                   ",\n     \"new\": " + jsonSide(device.after) + ",\n     \"ranges\": " + ranges +
                   "}";
    }
    devices += comparison.changed.empty() ? "]" : "\n  ]";
    return "{\n"
           "  \"record\": \"compare\",\n"
           "  \"program\": \"tarnwick-cli\",\n"
           "  \"version\": " +
           jsonString(TARNWICK_VERSION) + ",\n  \"old\": " + jsonString(comparison.beforePath) +
           ",\n  \"new\": " + jsonString(comparison.afterPath) +
           ",\n  \"identical\": " + std::to_string(comparison.identical) +
           ",\n  \"devices\": " + devices + "\n}\n";
}

} // namespace tarnwick
