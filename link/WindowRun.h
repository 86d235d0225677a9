// What a window's Update came to, as values, and how a front end that keeps
// records is told of each Connect and Update. The link fills an UpdateRun as
// it goes, so that an Update that a bad entry stopped still says what the
// device got before it.
#pragma once

#include "CalibrationFile.h"
#include "Outcomes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick {

// The entry whose text could not be converted, which ended an Update.
struct StoppedEntry {
    std::int32_t range = 0;
    bool offset = true; // the offset's field, else the scale's
    std::string text;
    std::string message; // the conversion's own
};

struct UpdateRun {
    // The ranges sent, in order: each one's entry texts and their doubles.
    std::vector<CalibrationRow> entries;
    std::vector<RangeValues> values;
    UpdateOutcome outcome;
    std::optional<StoppedEntry> stop;
};

// Keeps a record of each Connect that failed and of each Update. Each call
// returns why its record could not be written, or nothing when it was.
class RunRecorder {
public:
    virtual ~RunRecorder() = default;

    // A Connect or an Update begins now.
    virtual void starting(bool connecting) = 0;
    virtual std::optional<std::string> connectFailed(const ConnectOutcome& outcome) = 0;
    virtual std::optional<std::string> updated(const UpdateRun& run) = 0;
};

} // namespace tarnwick
