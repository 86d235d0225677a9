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

    // The name compare matches devices by: the device's own, else its host,
    // as the record's file is named.
    std::string name() const { return device ? *device : host.value_or(std::string()); }
};

// A document of ours: a device's record, a run's summary record or a
// comparison (compare --json).
struct Record {
    std::string kind;
    std::optional<DeviceRecord> device; // for "device" only
};

// The record in `text` (read from `file`). Throws RecordError, naming the
// file and the position, when the text is not JSON, not one of our records,
// or a device record that lacks or misspells a field compare reads.
Record parseRecord(std::string_view text, const std::string& file);

} // namespace tarnwick
