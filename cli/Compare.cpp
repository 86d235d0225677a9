/*
 * Compares two sets of device records, old and new, and renders the result as text, JSON and an
 * exit status. Each path, a single record or a folder, is read into a set with the latest record
 * per device; the two sets are joined by device name, and each range present in a record is sorted
 * into changed, written in neither run, or the same. Text and JSON are both built from that one
 * Comparison and change nothing in it. Files in a folder that cannot be read are carried along to
 * the end instead of stopping the comparison.
 */
#include "Compare.h"

#include "CalibrationFile.h"
#include "PrintableText.h"
#include "RangeTable.h"
#include "Report.h"

#include <algorithm>
#include <filesystem>
#include <utility>

namespace tarnwick {

namespace {

namespace fs = std::filesystem;

// A record is a few KiB; even eight ranges of the longest entries a
// calibration file can hold, every byte escaped, stay well below this.
constexpr std::size_t RecordLimit = 1024 * 1024;

// Going through char8_t tells the path that the bytes are UTF-8; a plain string would be taken in
// the system's narrow encoding, which on Windows need not be UTF-8.
fs::path pathOf(const std::string& utf8) {
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8Of(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

} // namespace

// A failure to read the file is rethrown as RecordError, so that callers have one type to catch
// for an unreadable file and for a malformed record.
Record readRecordFile(const std::string& path) {
    std::string text;
    try {
        text = readInputFile(path, RecordLimit, "record");
    } catch (const CalibrationFileError& error) {
        throw RecordError(path, 0, 0, error.reason());
    }
    return parseRecord(text, path);
}

// Two records of one device with the same start time: the later of two runs
// in one second took the longer name ("-2", "-10").
bool laterRecord(const DeviceRecord& record, const DeviceRecord& than) {
    if (record.startTime != than.startTime) {
        return record.startTime > than.startTime;
    }
    // Length goes before text because "-10" sorts before "-2" as text, though it is the later run.
    // Names of equal length, such as "-2" and "-3", compare correctly as text.
    if (record.file.size() != than.file.size()) {
        return record.file.size() > than.file.size();
    }
    return record.file > than.file;
}

std::vector<std::string> recordFilesIn(const std::string& folder) {
    std::vector<std::string> files;
    try {
        // Listing, stepping and the directory test can all throw, and each failure becomes a
        // RecordError for the folder. The extension must be exactly ".json"; a folder with such a
        // name is passed over.
        for (const fs::directory_entry& entry : fs::directory_iterator(pathOf(folder))) {
            if (entry.path().extension() == ".json" && !entry.is_directory()) {
                files.push_back(utf8Of(entry.path()));
            }
        }
    } catch (const fs::filesystem_error& failure) {
        throw RecordError(folder, 0, 0, std::string("cannot list the folder: ") + failure.what());
    }
    // Directory iteration has no fixed order. Sorting makes the list of unreadable files, and the
    // error thrown for its first one, the same from run to run.
    std::sort(files.begin(), files.end());
    return files;
}

bool isRecordFolder(const std::string& path) {
    std::error_code error;
    // With the error code nothing is thrown: a path that is missing or cannot be examined is
    // simply not a folder, and readRecordSet then tries it as a file and reports why that fails.
    return fs::is_directory(pathOf(path), error);
}

namespace {

// Compares one constant, the scale or the offset. Text and bits must both match, so "1.0" against
// "1.00" is a change even when the bits are equal.
bool sameValues(const RecordRange& a, const RecordRange& b, bool scale) {
    return scale ? a.scaleText == b.scaleText && a.scaleBits == b.scaleBits
                 : a.offsetText == b.offsetText && a.offsetBits == b.offsetBits;
}

// A range missing from the record, one without a kind and one of any other kind all count as not
// written.
bool written(const std::optional<RecordRange>& range) {
    return range && range->kind == "written";
}

// A range's kind as a person reads it; a record that never wrote has none.
std::string kindText(const std::optional<RecordRange>& range) {
    if (!range) {
        return "not in the file";
    }
    // A missing kind and "not-sent" read the same to a person; jsonRange keeps them apart as null
    // and the string.
    if (!range->kind || *range->kind == "not-sent") {
        return "not sent";
    }
    return *range->kind;
}

std::string valueText(const RecordRange& range, bool scale) {
    return printableText(scale ? range.scaleText : range.offsetText) + " (" +
           (scale ? range.scaleBits : range.offsetBits) + ")";
}

std::string rangeText(std::int32_t range) {
    // The range must be a valid index into the names; at() throws otherwise. The ranges that
    // compareRecords stores come from its loop from 0 to RangeCount - 1.
    return "range " + std::to_string(range) + " (" +
           std::string(RangeNames.at(static_cast<std::size_t>(range))) + ")";
}

std::string hostText(const std::optional<DeviceRecord>& record) {
    return record && record->host ? printableText(*record->host) : std::string("no host");
}

std::string jsonOptionalString(const std::optional<std::string>& text) {
    // An absent text becomes null, so that it stays distinct from an empty one, which is "".
    return text ? jsonString(*text) : std::string("null");
}

std::string jsonSide(const std::optional<DeviceRecord>& record) {
    // Null marks a device that this side's records do not have.
    if (!record) {
        return "null";
    }
    return "{\"host\": " + jsonOptionalString(record->host) +
           ", \"record\": " + jsonString(record->file) +
           ", \"startTime\": " + jsonString(record->startTime) + "}";
}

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

// A single file is held to a stricter rule than a folder: given by itself, a summary or a
// comparison is an error, while in a folder it is passed over. In both cases the set returned has
// at least one device.
RecordSet readRecordSet(const std::string& path) {
    RecordSet set;
    set.path = path;
    if (!isRecordFolder(path)) {
        Record record = readRecordFile(path);
        if (record.kind == "summary") {
            throw RecordError(path, 0, 0,
                              "a run's summary record: give its folder, or a device's record");
        }
        if (!record.device) {
            throw RecordError(path, 0, 0, "a comparison, not a device's record");
        }
        // The name is taken before the record is moved from; as arguments of one call the two
        // could be evaluated in either order.
        std::string name = record.device->name();
        set.devices.emplace(std::move(name), std::move(*record.device));
        return set;
    }
    for (const std::string& file : recordFilesIn(path)) {
        // A run's summary and a comparison kept beside the records are not
        // devices; a file left empty by a full disk, or another program's,
        // is not ours.
        std::optional<DeviceRecord> record;
        try {
            record = readRecordFile(file).device;
        } catch (const RecordError& error) {
            // One bad file does not end the reading of a folder; it is kept with its error, and
            // comparisonExitCode lets it outrank any difference.
            set.unreadable.push_back({file, error});
            continue;
        }
        if (!record) {
            continue;
        }
        std::string name = record->name();
        // One record per device name survives, the latest by laterRecord, whatever its outcome: a
        // later run that did not reach the device replaces an earlier one that wrote it.
        const auto known = set.devices.find(name);
        if (known == set.devices.end()) {
            set.devices.emplace(std::move(name), std::move(*record));
        } else if (laterRecord(*record, known->second)) {
            known->second = std::move(*record);
        }
    }
    // With no device at all there is nothing to compare. If files were unreadable, the first one's
    // error tells more than the general message and is thrown instead.
    if (set.devices.empty()) {
        if (!set.unreadable.empty()) {
            throw set.unreadable.front().error;
        }
        throw RecordError(path, 0, 0, "a folder without a device's record");
    }
    return set;
}

bool DeviceChange::differs() const {
    // The missing sides are tested first, as the hosts can be read only when both records exist.
    // Ranges written in neither run do not count as a difference.
    return !before || !after || before->host != after->host || !ranges.empty();
}

Comparison compareRecords(const RecordSet& before, const RecordSet& after) {
    Comparison comparison;
    comparison.beforePath = before.path;
    comparison.afterPath = after.path;
    // Unreadable files of both sides go into one list, the old side's first.
    comparison.unreadable = before.unreadable;
    comparison.unreadable.insert(comparison.unreadable.end(), after.unreadable.begin(),
                                 after.unreadable.end());
    // The map joins the sides by name and keeps the devices in name order. Indexing creates the
    // entry on first sight, so a device found on one side only ends with the other side empty.
    std::map<std::string, DeviceChange> devices;
    for (const auto& [name, record] : before.devices) {
        devices[name].before = record;
    }
    for (const auto& [name, record] : after.devices) {
        devices[name].after = record;
    }
    for (auto& [name, device] : devices) {
        device.name = name;
        if (device.before && device.after) {
            // Ranges are compared only when both records exist. Walking the numbers instead of the
            // records' entries gives ascending order whatever order a record has; if a record
            // repeats a range, its first entry is used.
            for (std::int32_t range = 0; range < RangeCount; ++range) {
                const auto find = [&](const DeviceRecord& record) -> std::optional<RecordRange> {
                    const auto it = std::find_if(
                        record.ranges.begin(), record.ranges.end(),
                        [&](const RecordRange& entry) { return entry.range == range; });
                    return it == record.ranges.end() ? std::nullopt
                                                     : std::optional<RecordRange>(*it);
                };
                RangeChange change{range, find(*device.before), find(*device.after)};
                // Neither record mentions this range, so there is nothing to say about it.
                if (!change.before && !change.after) {
                    continue;
                }
                // Written in neither run is a note, not a change, even if the two files held
                // different values, as neither value was written. Written in one run only is a
                // change even with equal values; written in both, the scale or the offset must
                // differ.
                if (!written(change.before) && !written(change.after)) {
                    device.unwritten.push_back(std::move(change));
                } else if (!written(change.before) || !written(change.after) ||
                           !sameValues(*change.before, *change.after, true) ||
                           !sameValues(*change.before, *change.after, false)) {
                    device.ranges.push_back(std::move(change));
                }
            }
        }
        // A device can be counted as identical and still be listed below, when it has ranges that
        // neither run wrote.
        if (!device.differs()) {
            ++comparison.identical;
        }
        if (device.differs() || !device.unwritten.empty()) {
            // The device is moved from here, so its last test must come before this.
            comparison.devices.push_back(std::move(device));
        }
    }
    return comparison;
}

int comparisonExitCode(const Comparison& comparison) {
    // Unreadable files outrank a difference: with files passed over, the comparison may be
    // incomplete, and neither "same" nor "different" would tell that.
    if (!comparison.unreadable.empty()) {
        return FilesPassedOverExit;
    }
    // The list also holds identical devices kept for their notes, so a list that is not empty does
    // not by itself mean a difference.
    const bool differ = std::any_of(comparison.devices.begin(), comparison.devices.end(),
                                    [](const DeviceChange& device) { return device.differs(); });
    return differ ? RecordsDifferExit : 0;
}

namespace {

bool notReached(const std::optional<DeviceRecord>& record) {
    return record && record->outcome == outcomeName(Outcome::ConnectFailed);
}

// What compare says of one device under its name: either a few words on the
// name's line, or lines of its own beneath it.
struct DeviceText {
    std::string header; // "NAME  HOST", "NAME  HOST -> HOST"
    std::string words;  // after the header, on its line
    std::string lines;  // beneath it, each indented and ending in a newline
    // Devices whose words and lines are the same changed alike and share one
    // block, unless a host of theirs changed, which is each one's own.
    bool shareable = true;
};

DeviceText deviceText(const DeviceChange& device) {
    DeviceText text;
    text.header = printableText(device.name);
    // The two one-sided cases return first; everything below may then read both records. Each
    // keeps a block of its own, since its header carries its host.
    if (!device.after) {
        text.header += "  " + hostText(device.before);
        text.words = "only in the old records";
        text.shareable = false;
        return text;
    }
    if (!device.before) {
        text.header += "  " + hostText(device.after);
        text.words = "only in the new records";
        text.shareable = false;
        return text;
    }
    text.header += "  " + hostText(device.before);
    // The host counts as changed also when only one record has one; the missing one then reads "no
    // host".
    if (device.before->host != device.after->host) {
        text.header += " -> " + hostText(device.after);
        text.shareable = false;
    }
    // Never reached in a run: its ranges say no more than that.
    const bool oldMissed = notReached(device.before);
    const bool newMissed = notReached(device.after);
    // This returns before the ranges are looked at, which leaves the lines empty, so that devices
    // missed in the same run share a block by these words alone.
    if (oldMissed || newMissed) {
        text.words = oldMissed && newMissed ? "not reached in either run; nothing was sent"
                     : oldMissed            ? "not reached in the old run; nothing was sent then"
                                            : "not reached in the new run; nothing was sent";
        return text;
    }
    for (const RangeChange& change : device.ranges) {
        std::vector<std::string> parts;
        const bool oldWritten = written(change.before);
        // A range can give several parts, joined below by semicolons: that only one run wrote it,
        // then a changed scale, then a changed offset.
        if (oldWritten != written(change.after)) {
            parts.push_back(std::string("written in the ") + (oldWritten ? "old" : "new") +
                            " run only (old: " + kindText(change.before) +
                            ", new: " + kindText(change.after) + ")");
        }
        // Values are compared whenever both records have the range, even if one run did not write
        // it, so the reader also sees what that run had meant to send.
        if (change.before && change.after) {
            for (const bool scale : {true, false}) {
                if (!sameValues(*change.before, *change.after, scale)) {
                    parts.push_back(std::string(scale ? "scale " : "offset ") +
                                    valueText(*change.before, scale) + " -> " +
                                    valueText(*change.after, scale));
                }
            }
        }
        text.lines += "  " + rangeText(change.range) + ": ";
        // There is at least one part here: compareRecords lists a range only when the runs differ
        // in having written it or when one of its values differs.
        for (std::size_t i = 0; i < parts.size(); ++i) {
            text.lines += (i == 0 ? "" : "; ") + parts[i];
        }
        text.lines += "\n";
    }
    // What neither run got into the device, so that a device counted as
    // identical still shows what it may lack.
    for (std::size_t i = 0; i < device.unwritten.size(); ++i) {
        // All these ranges go on a single note line: the first opens it, the others follow after
        // commas, and the newline is added once after the loop.
        const RangeChange& change = device.unwritten[i];
        text.lines += (i == 0 ? "  note: written in neither run: " : ", ") +
                      rangeText(change.range) + " (old: " + kindText(change.before) +
                      ", new: " + kindText(change.after) + ")";
    }
    text.lines += device.unwritten.empty() ? "" : "\n";
    return text;
}

} // namespace

std::string comparisonText(const Comparison& comparison) {
    std::vector<DeviceText> texts;
    for (const DeviceChange& device : comparison.devices) {
        texts.push_back(deviceText(device));
    }
    // Devices that changed alike (the same ranges to the same texts, or not
    // reached alike): one block naming them all, where the first of them
    // stands.
    std::vector<std::vector<std::size_t>> blocks;
    // Finds a block by the words and lines its devices share; the value is the block's index in
    // blocks.
    std::map<std::pair<std::string, std::string>, std::size_t> blockOf;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (!texts[i].shareable) {
            blocks.push_back({i});
            continue;
        }
        // The index offered is the one a new block would get. For a known text try_emplace changes
        // nothing and returns the old index, so with A and C alike and B different the blocks are
        // A with C, then B.
        const auto [known, added] =
            blockOf.try_emplace(std::pair{texts[i].words, texts[i].lines}, blocks.size());
        if (added) {
            blocks.emplace_back();
        }
        blocks[known->second].push_back(i);
    }
    std::string text;
    for (const std::vector<std::size_t>& block : blocks) {
        const DeviceText& first = texts[block.front()];
        std::string header = first.header;
        // A shared block names its devices without their hosts. Those with a changed host never
        // come here, so no host change is lost.
        if (block.size() > 1) {
            header = std::to_string(block.size()) + " devices alike:";
            for (const std::size_t j : block) {
                header +=
                    (j == block.front() ? " " : ", ") + printableText(comparison.devices[j].name);
            }
        }
        text += header + (first.words.empty() ? "" : "  " + first.words) + "\n" + first.lines;
    }
    // The total cannot be the size of the list, which leaves out identical devices without notes
    // and includes those with them. With one device that differs, one identical with a note and
    // one identical without, the list has 2 entries, but the text says "2 of 3 devices identical."
    const std::size_t total =
        comparison.identical + static_cast<std::size_t>(std::count_if(
                                   comparison.devices.begin(), comparison.devices.end(),
                                   [](const DeviceChange& device) { return device.differs(); }));
    text += std::to_string(comparison.identical) + " of " + std::to_string(total) +
            (total == 1 ? " device" : " devices") + " identical.\n";
    return text;
}

std::string comparisonJson(const Comparison& comparison) {
    // Each list starts as its opening bracket, so a size of 1 means that nothing was added yet:
    // the first entry gets a plain newline before it, later ones a comma too.
    std::string devices = "[";
    std::string notes = "[";
    for (const DeviceChange& device : comparison.devices) {
        // Notes are gathered before identical devices are skipped, so such a device appears under
        // "writtenInNeither" though not under "devices".
        if (!device.unwritten.empty()) {
            std::string ranges;
            for (const RangeChange& change : device.unwritten) {
                ranges += ranges.empty() ? "\n" : ",\n";
                ranges += "      {\"range\": " + std::to_string(change.range) + ", \"label\": " +
                          jsonString(RangeNames.at(static_cast<std::size_t>(change.range))) +
                          ",\n       \"old\": " + jsonRange(change.before) +
                          ",\n       \"new\": " + jsonRange(change.after) + "}";
            }
            notes += notes.size() == 1 ? "\n" : ",\n";
            notes += "    {\"device\": " + jsonString(device.name) + ",\n     \"ranges\": [" +
                     ranges + "\n    ]}";
        }
        if (!device.differs()) {
            continue;
        }
        std::string ranges = "[";
        for (std::size_t r = 0; r < device.ranges.size(); ++r) {
            const RangeChange& change = device.ranges[r];
            const bool oldWritten = written(change.before);
            const bool newWritten = written(change.after);
            // Stays empty when one record lacks the range, as there is no pair of values to
            // compare; the null side shows why.
            std::string changed;
            if (change.before && change.after) {
                for (const bool scale : {true, false}) {
                    if (!sameValues(*change.before, *change.after, scale)) {
                        changed += std::string(changed.empty() ? "" : ", ") +
                                   (scale ? "\"scale\"" : "\"offset\"");
                    }
                }
            }
            ranges += r == 0 ? "\n" : ",\n";
            ranges += "      {\"range\": " + std::to_string(change.range) + ", \"label\": " +
                      jsonString(RangeNames.at(static_cast<std::size_t>(change.range))) +
                      ", \"written\": " +
                      jsonString(oldWritten && newWritten ? "both"
                                 : oldWritten             ? "old"
                                                          : "new") +
                      ", \"changed\": [" + changed +
                      "],\n       \"old\": " + jsonRange(change.before) +
                      ",\n       \"new\": " + jsonRange(change.after) + "}";
        }
        // A device that differs only by its host, or is on one side only, has no ranges and gets
        // "[]" on one line.
        ranges += device.ranges.empty() ? "]" : "\n    ]";
        devices += devices.size() == 1 ? "\n" : ",\n";
        devices += "    {\"device\": " + jsonString(device.name) +
                   ",\n     \"old\": " + jsonSide(device.before) +
                   ",\n     \"new\": " + jsonSide(device.after) + ",\n     \"ranges\": " + ranges +
                   "}";
    }
    // An empty list closes on the same line as "[]"; otherwise the bracket goes on a line of its
    // own.
    devices += devices.size() == 1 ? "]" : "\n  ]";
    notes += notes.size() == 1 ? "]" : "\n  ]";
    std::string unreadable = "[";
    for (const UnreadableFile& file : comparison.unreadable) {
        unreadable += unreadable.size() == 1 ? "\n" : ",\n";
        unreadable += "    {\"file\": " + jsonString(file.file) +
                      ", \"error\": " + jsonString(file.error.message()) + "}";
    }
    unreadable += unreadable.size() == 1 ? "]" : "\n  ]";
    // The exit code comes from comparisonExitCode, so a reader of the JSON can tell passed-over
    // files from a difference without the process's status.
    return "{\n"
           "  \"record\": \"compare\",\n"
           "  \"program\": \"tarnwick-cli\",\n"
           "  \"version\": " +
           jsonString(TARNWICK_VERSION) + ",\n  \"old\": " + jsonString(comparison.beforePath) +
           ",\n  \"new\": " + jsonString(comparison.afterPath) +
           ",\n  \"identical\": " + std::to_string(comparison.identical) +
           ",\n  \"devices\": " + devices + ",\n  \"writtenInNeither\": " + notes +
           ",\n  \"unreadable\": " + unreadable +
           ",\n  \"exitCode\": " + std::to_string(comparisonExitCode(comparison)) + "\n}\n";
}

} // namespace tarnwick
