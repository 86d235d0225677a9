/*
 * Turns the raw results of a calibration write into kinds, the kinds into one outcome, and
 * outcomes into words, exit statuses and status lines. UpdateOutcome::record() classifies each
 * result as it arrives, in the light of the writes already stored, so results must be recorded in
 * the order sent; the queries, outcomeOf() and statusText() then only read that list. What is said
 * about an outcome comes from one constant table indexed by the enum's value, its order checked at
 * compile time.
 */
#include "Outcomes.h"

#include "QuorvixCodes.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <iterator>
#include <string_view>

namespace tarnwick {

namespace {

// "Error " + unsigned decimal code + source; formatted without the C locale so a
// user's locale cannot group or otherwise change the digits.
std::string errorStatus(std::uint32_t code, std::string_view source) {
    // Ten digits hold the largest 32-bit code, 4294967295, so the conversion cannot run out of
    // room. No terminator is written, hence the append up to `end`.
    char digits[10];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), code).ptr;
    std::string text = "Error ";
    text.append(digits, end);
    text += source;
    return text;
}

// The kind of a library result, given whether an earlier call on the same
// connection already failed (QuorvixCodes.h says which codes sent the request).
WriteKind kindOf(std::uint32_t result, ResultCodes codes, bool connectionFailedBefore) {
    if (result != 0 && codes == ResultCodes::Unknown) {
        return WriteKind::Failed;
    }
    switch (result) {
    case 0:
        return WriteKind::Written;
    case quorvix::ErrorNoConnection:
    case quorvix::ErrorBadRange:
        return WriteKind::NotSent;
    case quorvix::ErrorConnectionLost:
        // The first loss may have cut off a request already on its way; after it nothing goes out.
        // Results 0, ErrorConnectionLost, ErrorConnectionLost therefore give Written, Unconfirmed,
        // NotSent.
        return connectionFailedBefore ? WriteKind::NotSent : WriteKind::Unconfirmed;
    case quorvix::ErrorTimeout:
    case quorvix::ErrorBadReply:
        return WriteKind::Unconfirmed;
    // Any other nonzero code, ErrorUnpassableStatus included, counts as the device's own answer,
    // so the ranges after it are judged as on a working connection.
    default:
        return WriteKind::Refused;
    }
}

bool endsTheConnection(WriteKind kind) {
    return kind == WriteKind::Unconfirmed || kind == WriteKind::NotSent;
}

// Failed counts here but not in endsTheConnection(): an unknown code says nothing about the
// connection, yet leaves the range's contents in doubt.
bool leavesTheDeviceUnknown(WriteKind kind) {
    return endsTheConnection(kind) || kind == WriteKind::Failed;
}

constexpr std::string_view WriteAgain = "write again";

// Words and texts are the records' and lines' own (doc/record.schema.json);
// ranks put a fleet's statuses in the order 4, 3, 5, 2.
constexpr std::array<OutcomeRow, 8> Outcomes = {{
    {Outcome::Written, "written", "written", 0, 0, "written, every range accepted", ""},
    {Outcome::Refused, "refused", "refused", 3, 4,
     "the device refused one or more ranges, the others written", "check the device"},
    {Outcome::Unconfirmed, "unconfirmed", "unconfirmed", 4, 5,
     "the connection failed during the write: a range is unconfirmed (the device\n"
     "may hold the new or the old values) and the ranges after it were not sent,\n"
     "or a device library that is not our stand-in failed a range: write again",
     WriteAgain},
    {Outcome::ConnectFailed, "connect-failed", "not reached", 2, 2,
     "the connection failed, nothing sent", "check the device and its address, then write again"},
    {Outcome::Interrupted, "interrupted", "interrupted", 5, 3,
     "stopped by Ctrl+C (or SIGTERM, SIGHUP, the console closing) before every\n"
     "range or device was written, its records kept",
     WriteAgain},
    {Outcome::NotStarted, "not-started", "not started", 5, 3, "", WriteAgain},
    {Outcome::Checked, "checked", "checked", 0, 0, "check: the file is good", ""},
    // A bad file stops a fleet before any device is touched.
    {Outcome::BadFile, "bad-file", "bad file", 1, 6, "the file or an entry is bad, nothing sent",
     ""},
}};

// Runs in the compiler, so a row out of place stops the build instead of giving one outcome
// another's words and exit status.
constexpr bool inEnumOrder() {
    for (std::size_t i = 0; i < Outcomes.size(); ++i) {
        if (static_cast<std::size_t>(Outcomes[i].outcome) != i) {
            return false;
        }
    }
    return true;
}
static_assert(inEnumOrder(), "outcomeRow() finds a row by its outcome's value");

} // namespace

std::span<const OutcomeRow> outcomeTable() {
    return Outcomes;
}

const OutcomeRow& outcomeRow(Outcome outcome) {
    // There is no bounds check here: a new Outcome has to come with its row, at the same place in
    // the table.
    return Outcomes[static_cast<std::size_t>(outcome)];
}

const char* outcomeName(Outcome outcome) {
    // data() is NUL-terminated only because the rows are built from string literals; keep them so,
    // here and for outcomeText().
    return outcomeRow(outcome).word.data();
}

const char* outcomeText(Outcome outcome) {
    return outcomeRow(outcome).text.data();
}

int exitCode(Outcome outcome) {
    return outcomeRow(outcome).exitStatus;
}

Outcome worseOutcome(Outcome a, Outcome b) {
    // Ranks decide, not exit statuses: Unconfirmed (rank 5, status 4) wins over Interrupted (rank
    // 3, status 5). On equal ranks `a` is kept.
    return outcomeRow(b).rank > outcomeRow(a).rank ? b : a;
}

Outcome outcomeOf(const UpdateOutcome& update) {
    // Doubt outweighs refusal: one refused and one unconfirmed range give Unconfirmed. An update
    // with no writes comes out as Written.
    if (update.mustWriteAgain()) {
        return Outcome::Unconfirmed;
    }
    return update.count(WriteKind::Refused) != 0 ? Outcome::Refused : Outcome::Written;
}

const char* kindText(WriteKind kind) {
    switch (kind) {
    case WriteKind::Written:
        return "written";
    case WriteKind::Refused:
        return "refused";
    case WriteKind::Unconfirmed:
        return "unconfirmed";
    case WriteKind::NotSent:
        return "not sent";
    case WriteKind::Failed:
        return "failed";
    }
    return "unknown";
}

const char* kindName(WriteKind kind) {
    return kind == WriteKind::NotSent ? "not-sent" : kindText(kind);
}

const char* codeMeaning(std::uint32_t code) {
    switch (code) {
    case quorvix::ErrorNoConnection:
        return "no connection";
    case quorvix::ErrorBadRange:
        return "no such range";
    case quorvix::ErrorConnectionLost:
        return "the connection was lost";
    case quorvix::ErrorTimeout:
        return "no answer in time";
    case quorvix::ErrorBadReply:
        return "not an answer from the device";
    case quorvix::ErrorUnpassableStatus:
        return "the device's own status, one among the library's codes";
    default:
        return "the device's own status";
    }
}

const char* resultMeaning(const RangeWrite& write) {
    return write.kind == WriteKind::Failed
               ? "the device library's own code, unknown here: the range may hold the new "
                 "value or the old one"
               : codeMeaning(write.result);
}

void UpdateOutcome::record(const RangeValues& values, std::uint32_t result, ResultCodes codes) {
    // Worked out before the push_back, so that only earlier ranges count and the first lost
    // connection is not taken for a later one.
    const bool failedBefore = std::any_of(writes.begin(), writes.end(), [](const RangeWrite& w) {
        return endsTheConnection(w.kind);
    });
    writes.push_back({values, result, kindOf(result, codes, failedBefore)});
}

bool UpdateOutcome::mustWriteAgain() const {
    return std::any_of(writes.begin(), writes.end(),
                       [](const RangeWrite& w) { return leavesTheDeviceUnknown(w.kind); });
}

std::size_t UpdateOutcome::count(WriteKind kind) const {
    return static_cast<std::size_t>(std::count_if(
        writes.begin(), writes.end(), [kind](const RangeWrite& w) { return w.kind == kind; }));
}

std::uint32_t UpdateOutcome::firstError() const {
    for (const RangeWrite& write : writes) {
        if (write.result != 0) {
            return write.result;
        }
    }
    return 0;
}

std::string applicationStatus() {
    return "Tarnwick";
}

std::string statusText(const ConnectOutcome& outcome) {
    return outcome.connected() ? applicationStatus()
                               : errorStatus(outcome.lastError, " from Connect.");
}

std::string statusText(const UpdateOutcome& outcome) {
    // Only the first nonzero result is shown, even when a later range fared worse; the full story
    // stays in `writes`.
    const std::uint32_t first = outcome.firstError();
    return first == 0 ? applicationStatus() : errorStatus(first, " from ADC_SetRangeCal.");
}

} // namespace tarnwick
