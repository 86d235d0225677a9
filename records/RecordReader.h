// Reads back the device records that write --json and --records leave, for
// compare. The JSON is read with nlohmann-json, strictly as the standard
// defines it (no comments, no trailing commas, UTF-8 only), and the reader
// adds what that parser takes but a record may not hold: a name given twice in
// one object, and nesting deeper than a record's. Then it takes from a device
// record only what compare needs: the device's name, its host and per range
// the texts, the bits and the kind. Anything else in the record is read but
// not kept.
#pragma once

#include "ConversionErrors.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

// A record is a few KiB; even eight ranges of the longest entries a
// calibration file can hold, every byte escaped, stay well below this.
inline constexpr std::size_t RecordFileLimit = 1024 * 1024;

// A record that cannot be read or is not a device record:
// "<file>:<line>:<column>: <reason>", or "<file>: <reason>" for the file as a
// whole.
class RecordError : public MessageError {
public:
    RecordError(const std::string& file, int line, int column, const std::string& reason);
};

struct RecordRange {
    std::int32_t range = 0;
    std::string scaleText;
    std::string scaleBits;
    std::string offsetText;
    std::string offsetBits;
    // "written", "refused", "unconfirmed" or "not-sent"; none when the run
    // never wrote (a check, a device not reached).
    std::optional<std::string> kind;
};

struct DeviceRecord {
    std::string file; // where it was read from
    std::optional<std::string> device;
    std::optional<std::string> host;
    std::string startTime;
    std::vector<RecordRange> ranges; // in range order, each range once
    // What due reads: the command and the outcome ("write", "written"), and
    // the next due date (YYYY-MM-DD); none where the record has none.
    std::optional<std::string> command;
    std::optional<std::string> outcome;
    std::optional<std::string> nextDue;

    // The name compare matches devices by: the device's own, else its host,
    // as the record's file is named.
    std::string name() const { return device ? *device : host.value_or(std::string()); }
};

// What a run's summary says of its fleet: which file, by its bytes, and what
// each device came to.
struct SummaryRecord {
    // None in a summary that names no fleet file, or none by its bytes
    // (one made before summaries held it).
    std::optional<std::string> fleetSha256;
    struct Device {
        std::string name;
        std::string outcome; // "written", "not reached", ...
    };
    std::vector<Device> devices;
};

// A document of ours: a device's record, a run's summary record, a
// comparison (compare --json) or a due list (due --json).
struct Record {
    std::string kind;
    std::optional<DeviceRecord> device;   // for "device" only
    std::optional<SummaryRecord> summary; // from parseSummaryRecord, for "summary"
};

// The record in `text` (read from `file`). Throws RecordError, naming the
// file and the position, when the text is not JSON, not one of our records,
// or a device record that lacks or misspells a field compare reads.
Record parseRecord(std::string_view text, const std::string& file);
// One scalar of a record as the strict read found it, by its place: the
// names from the top down, "*" for an array's element
// ("calibration.ranges.*.points.*.reading"), with the elements' indices.
struct RecordScalar {
    enum class Kind { Null, Boolean, Number, String };
    std::string_view path;
    const std::vector<std::size_t>& indices;
    Kind kind;
    std::string_view text; // a string's content; a number or a boolean as written
};
using RecordScalars = std::function<void(const RecordScalar&)>;
// The same, and every scalar of a good record handed to `each`, for a reader
// that shows more of a record than compare keeps, in one reading of its text.
Record parseRecord(std::string_view text, const std::string& file, const RecordScalars& each);
// The same, and of a summary record its fleet file's SHA-256 and its devices,
// which must then be there.
Record parseSummaryRecord(std::string_view text, const std::string& file);

} // namespace tarnwick
