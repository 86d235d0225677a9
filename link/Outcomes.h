// What Connect and Update came to, as values: which handle Connect got and why
// it failed, which pair each range was sent and what the device answered. The
// window's caption, the command line's report and its exit code are all made
// from these, so no front end reads a status text to learn what happened.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

// The pair of doubles for one range, ready to be sent.
struct RangeValues {
    std::int32_t range = 0;
    double scale = 1.0;
    double offset = 0.0;
};

// What a range that a write touched now holds, as far as the program can know.
enum class WriteKind {
    Written,     // the device answered 0
    Refused,     // the device answered a nonzero status of its own
    Unconfirmed, // the request went out and no valid answer came: the device may
                 // hold the new value or the old one
    NotSent,     // the connection was already gone, or the range was not tried
    Failed,      // a library whose codes the program does not know returned a
                 // nonzero result: nothing is known of what the device holds
};

// Whose codes a library's results are: our stand-in's (QuorvixCodes.h), or
// another library's, which say only that a write did not succeed.
enum class ResultCodes {
    StandIn,
    Unknown,
};

// "written", "refused", "unconfirmed", "not sent", "failed".
const char* kindText(WriteKind kind);
// The same as one token, for machines: "not-sent".
const char* kindName(WriteKind kind);
// What a range's nonzero result says, in a few words: "no answer in time", or
// "the device's own status" for any code but the library's own.
const char* codeMeaning(std::uint32_t code);

// One range as it was sent, with the device library's result: 0 when it was
// taken.
struct RangeWrite {
    RangeValues values;
    std::uint32_t result = 0;
    WriteKind kind = WriteKind::Written;
};

// What a range's nonzero result says: codeMeaning() of a code the program
// knows, and for a failed range that its code is the library's own.
const char* resultMeaning(const RangeWrite& write);

struct ConnectOutcome {
    // 0 when no connection was opened.
    std::uint32_t handle = 0;
    // The platform's reason for a failure (errno, a Winsock code); 0 otherwise.
    std::uint32_t lastError = 0;

    bool connected() const { return handle != 0; }
};

struct UpdateOutcome {
    // In the order sent.
    std::vector<RangeWrite> writes;

    // Adds the next range's result with its kind, which follows from the code
    // and from what the ranges before it came to: once the connection failed,
    // the library sends nothing more on it. With codes the program does not
    // know, a nonzero result is Failed.
    void record(const RangeValues& values, std::uint32_t result,
                ResultCodes codes = ResultCodes::StandIn);

    // The first nonzero result, which the status line reports; 0 when the
    // device took every range.
    std::uint32_t firstError() const;
    std::size_t count(WriteKind kind) const;
    // Whether some range may hold its new or its old value, or was not sent:
    // what the device holds is not known, so the write is to be done again.
    bool mustWriteAgain() const;
};

// How one device's run ended, for every front end. The rows of the table in
// Outcomes.cpp stand in this order, which is also the order a fleet's summary
// counts them in.
enum class Outcome {
    Written,       // the device took every range of its file
    Refused,       // the device refused one or more ranges and took the others
    Unconfirmed,   // the connection failed during the write: what the device
                   // holds is unknown for a range, and later ranges were not sent
    ConnectFailed, // the connection failed; nothing was sent
    Interrupted,   // a stop (Ctrl+C) came while it was written: later ranges not sent
    NotStarted,    // a fleet's device that a stop came before; nothing was sent
    Checked,       // check: the file is good
    BadFile,       // the file or an entry is bad; nothing sent
};

struct OutcomeRow {
    Outcome outcome;
    // The token in records and JSON: "connect-failed".
    std::string_view word;
    // The words in a line for people: "not reached".
    std::string_view text;
    int exitStatus;
    // A run of many devices exits with the status of the highest rank met.
    int rank;
    // What the exit status says, for --help; empty where a row of the same
    // status says it.
    std::string_view meaning;
    // What a technician does next about a device of this outcome, at the end
    // of its line; empty where nothing needs doing.
    std::string_view advice;
};

std::span<const OutcomeRow> outcomeTable();
const OutcomeRow& outcomeRow(Outcome outcome);
const char* outcomeName(Outcome outcome);
const char* outcomeText(Outcome outcome);
int exitCode(Outcome outcome);
// Of two outcomes, the one a run of both exits with.
Outcome worseOutcome(Outcome a, Outcome b);
// What a write that went through came to: Unconfirmed when a range must be
// written again, else Refused or Written.
Outcome outcomeOf(const UpdateOutcome& update);

// The status line, the window's caption: "Tarnwick" when all went well.
std::string statusText(const ConnectOutcome& outcome);
// "Error <n> from ADC_SetRangeCal." with the first nonzero result.
std::string statusText(const UpdateOutcome& outcome);
// "Tarnwick": the caption before anything happened and after a success.
std::string applicationStatus();

} // namespace tarnwick
