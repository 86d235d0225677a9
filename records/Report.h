// What tarnwick-cli prints: a table for people, a JSON document for scripts
// and records. Both are made from the outcomes the core returns (Outcomes.h),
// never from status texts.
#pragma once

#include "CalibrationFile.h"
#include "Outcomes.h"
#include "References.h"
#include "WindowRun.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

// The shortest text that reads back to the same double ("0.1", "1e+300").
std::string shortestText(double value);
// The double's 64 bits as 16 lower-case hex digits.
std::string bitsText(double value);
// `text` as a JSON string, quotes included.
std::string jsonString(std::string_view text);
// Seconds since the epoch as "YYYY-MM-DDTHH:MM:SSZ".
std::string utcTimestamp(std::int64_t secondsSinceEpoch);
// The present second the same way.
std::string utcNow();

// Characters, not bytes, of UTF-8 text: "±" is two bytes and one column.
std::size_t displayWidth(std::string_view text);

// Range codes in ascending order as a technician reads them, runs of
// consecutive codes collapsed: "0, 2-4, 7".
std::string rangeList(const std::vector<std::int32_t>& ranges);

// The device library the program bound, as the system loaded it.
struct LibraryFacts {
    std::string path;
    std::optional<std::string> sha256; // none when the file cannot be read
    bool standIn = false;              // our simulated device's library
};

// What a record says besides the device's lines: which device, who, on which
// machine, when, which file and which library.
struct RecordFacts {
    std::optional<std::string> device;
    std::string operatorName;
    std::string machine;
    std::string startTime;
    std::string endTime;
    std::optional<std::string> fileSha256;
    std::optional<LibraryFacts> library;
    // A fleet's device: its outcome in the fleet's terms ("interrupted").
    std::optional<std::string> deviceOutcome;
    // A write's references, room conditions and interval, as given.
    RunConditions conditions;
};

// Everything one run knows, filled in as far as it got.
struct Report {
    std::string command; // "check", "write" or "connect"
    std::string file;
    std::optional<std::string> host;
    std::string time;
    Outcome outcome = Outcome::Checked;
    // The file's rows and their doubles, when the file was good.
    std::vector<CalibrationRow> rows;
    std::vector<RangeValues> values;
    std::optional<ConnectOutcome> connection;
    std::optional<UpdateOutcome> update;
    // The file's fault, for a bad file.
    std::optional<std::string> error;
    RecordFacts facts;
    // write --readings: the record's "calibration" object, as JSON.
    std::optional<std::string> calibration;
    // The program that made the record: "tarnwick-cli", or a window's.
    std::string frontEnd = "tarnwick-cli";
    // The entry that ended a window's Update part way.
    std::optional<StoppedEntry> stop;
    // The record's chain field as JSON (Chain.h); none outside a records folder.
    std::optional<std::string> chain;
};

// The status line, as the window's caption would read after this run: from
// the update when ranges were written, else from the connection; none for
// check, for a bad file and for a write stopped part way, which the window
// never makes.
std::optional<std::string> statusLine(const Report& report);
// What the run came to in one line, for standard error: the host (or the
// file) it is about, and for a write each range that was not written with
// its kind. Outside text in it is made printable.
std::string outcomeSummary(const Report& report);
// The table of ranges for people, one line each, then the status line when
// there is one.
std::string textReport(const Report& report);
// One JSON document, ending in a newline: the device record.
std::string jsonReport(const Report& report);
// The library's facts as a JSON object, or null.
std::string jsonLibrary(const std::optional<LibraryFacts>& library);

} // namespace tarnwick
