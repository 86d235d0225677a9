/*
 * Turns a Report into a one-line summary, a text table and a JSON device record, along with the
 * small formatters these share. Doubles go through shortestText, which looks for the fewest digits
 * that ConvertCalibrationValue turns back into the same bits, and bitsText gives those bits in hex
 * beside them. The reports pair report.values[i] with report.update->writes[i] by position, so
 * writes must follow the order of values, and a value past the end of writes is shown as not sent.
 * The functions return their text as strings and keep no state between calls.
 */
#include "Report.h"

#include "CalibrationValue.h"
#include "PrintableText.h"
#include "RangeTable.h"
#include "SystemError.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <iterator>

namespace tarnwick {

namespace {

// The decimal and its exact bits side by side: 1.0 gives "1 (3ff0000000000000)".
std::string valueCell(double value) {
    return shortestText(value) + " (" + bitsText(value) + ")";
}

// A named function because std::to_string is overloaded and could not be passed to jsonOptional,
// which has to deduce the type of its format argument.
std::string jsonNumber(std::uint32_t value) {
    return std::to_string(value);
}

// `format` runs only when there is a value and must return finished JSON; an empty optional
// becomes the bare word null, not a quoted string.
template <typename Value, typename Format>
std::string jsonOptional(const std::optional<Value>& value, Format format) {
    return value ? format(*value) : std::string("null");
}

} // namespace

namespace {

// A decimal as its digits and the power of ten of its first one: 0.0005 is
// digits 5 and exponent -4.
struct Decimal {
    bool negative = false;
    std::uint64_t digits = 0;
    int exponent = 0;
};

// Zero counts as one digit, as it is written.
int digitCount(std::uint64_t digits) {
    int count = 1;
    while (digits >= 10) {
        digits /= 10;
        ++count;
    }
    return count;
}

// The value rounded to `count` significant digits, trailing zeros dropped.
Decimal roundedTo(double value, int count) {
    // Room enough for the longest case, 17 digits with sign, point and a three-digit exponent.
    // to_chars writes no terminating zero, so the end pointer it returns marks where the text
    // stops.
    char text[40];
    const auto end = std::to_chars(std::begin(text), std::end(text), value,
                                   std::chars_format::scientific, count - 1)
                         .ptr;
    Decimal decimal;
    // 1234.5 at three digits is written "1.23e+03" and read here as digits 123 and exponent 3. The
    // value must be finite: "inf" and "nan" hold no 'e' to stop the loop below, which is why
    // shortestText handles them before calling this.
    const char* at = text;
    if (*at == '-') {
        decimal.negative = true;
        ++at;
    }
    for (; *at != 'e'; ++at) {
        if (*at != '.') {
            // At most 17 digits are gathered, which fit in 64 bits. Trailing zeros are still here,
            // so that a neighbour one step away differs in the last of the `count` digits;
            // decimalText removes them.
            decimal.digits = decimal.digits * 10 + static_cast<std::uint64_t>(*at - '0');
        }
    }
    // from_chars takes a leading '-' but not a '+', so a plus sign after the 'e' is stepped over
    // first.
    std::from_chars(at + 1 + (at[1] == '+' ? 1 : 0), end, decimal.exponent);
    return decimal;
}

// Plain decimal from a millionth up to below 10^21, where a technician reads
// the number as it stands on a sheet; outside, the exponent form, whose run
// of zeros would otherwise be counted by eye.
constexpr int PlainExponentLow = -6;
// Both bounds are exponents of the first digit and are themselves still plain: 10^20 is written
// with its 20 zeros and 10^21 as "1e+21", while 0.000001 stays plain and a tenth of it becomes
// "1e-07".
constexpr int PlainExponentHigh = 20;

std::string decimalText(Decimal decimal) {
    // The exponent belongs to the first digit, so dropping zeros at the end does not change it.
    // The test for zero keeps the loop from running forever on digits of 0.
    while (decimal.digits != 0 && decimal.digits % 10 == 0) {
        decimal.digits /= 10;
    }
    const std::string digits = std::to_string(decimal.digits);
    const int count = static_cast<int>(digits.size());
    std::string text = decimal.negative ? "-" : "";
    // Zero is returned before the exponent is looked at, with its sign kept, so that negative zero
    // is written "-0" and can be told from "0".
    if (decimal.digits == 0) {
        return text + "0";
    }
    const int exponent = decimal.exponent;
    if (exponent < PlainExponentLow || exponent > PlainExponentHigh) {
        text += digits.substr(0, 1);
        if (count > 1) {
            text += "." + digits.substr(1);
        }
        char power[16];
        std::snprintf(power, sizeof power, "e%c%02d", exponent < 0 ? '-' : '+',
                      exponent < 0 ? -exponent : exponent);
        return text + power;
    }
    // Exponent -4 with digits 5 puts three zeros after the point: "0.0005".
    if (exponent < 0) {
        return text + "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    }
    // The number is whole when its digits end at or before the units place: digits 123 with
    // exponent 3 need 4 places, so one zero is added, giving "1230".
    if (exponent + 1 >= count) {
        return text + digits + std::string(static_cast<std::size_t>(exponent + 1 - count), '0');
    }
    // The point falls inside the digits: 12345 with exponent 2 is split after three of them,
    // giving "123.45".
    const auto whole = static_cast<std::size_t>(exponent + 1);
    return text + digits.substr(0, whole) + "." + digits.substr(whole);
}

bool convertsBackTo(const std::string& text, double value) {
    try {
        // Bits are compared rather than values because 0.0 == -0.0 is true, and a text that lost
        // the sign would pass.
        return std::bit_cast<std::uint64_t>(ConvertCalibrationValue(text, ".")) ==
               std::bit_cast<std::uint64_t>(value);
    } catch (const std::exception&) {
        // A candidate that the conversion rejects by throwing counts as one that does not convert
        // back, so the search goes on to the next.
        return false;
    }
}

} // namespace

std::string shortestText(double value) {
    // Infinities and NaN have no digits to search for, so they get the library's own spelling,
    // such as "inf".
    if (!std::isfinite(value)) {
        char text[32];
        const auto end = std::to_chars(std::begin(text), std::end(text), value).ptr;
        return std::string(text, end);
    }
    // Fewest digits first; at each count the nearest decimal, then its two
    // neighbours, since the window's conversion rounds twice and may take a
    // neighbour to the value where the nearest misses it. 17 digits always
    // convert back.
    for (int count = 1; count <= 17; ++count) {
        // For 0.125 at two digits the nearest is 0.12, followed by 0.11 and 0.13; at three digits
        // the nearest is 0.125 itself.
        const Decimal nearest = roundedTo(value, count);
        const std::string text = decimalText(nearest);
        if (convertsBackTo(text, value)) {
            return text;
        }
        for (const int step : {-1, 1}) {
            Decimal neighbour = nearest;
            // The cast turns -1 into the largest 64-bit value, and adding that wraps round to
            // subtract one. Digits of 0 would become a 20-digit number this way, which the digit
            // count below then rejects.
            neighbour.digits += static_cast<std::uint64_t>(step);
            if (digitCount(neighbour.digits) != digitCount(nearest.digits)) {
                continue; // 9.99 -> 10.0 or 1.00 -> 0.99: another count's candidate
            }
            const std::string other = decimalText(neighbour);
            if (convertsBackTo(other, value)) {
                return other;
            }
        }
    }
    return decimalText(roundedTo(value, 17));
}

// Sixteen digits with leading zeros kept, so the texts all have the same length; the buffer has
// one more place for the terminating zero. The cast gives the argument the exact type that %llx
// expects, whatever type std::uint64_t stands for.
std::string bitsText(double value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx",
                  static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(value)));
    return text;
}

std::string jsonString(std::string_view text) {
    std::string json = "\"";
    // The index is advanced in the body, since a UTF-8 sequence takes several bytes at once; the
    // branch for bytes from 0x80 up moves it itself and skips the increment at the end.
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x80) {
            // UTF-8 passes through as it is; a byte that is not part of a
            // well-formed sequence (a Latin-1 file name, a stray byte in an
            // entry quoted by its error) becomes U+FFFD, so that the document
            // stays valid. A character that acts on the line it is shown in
            // is written as its escape, which reads back as the same text.
            const std::size_t length = utf8SequenceLength(text.substr(i));
            if (length == 0) {
                json += "\xEF\xBF\xBD";
                ++i;
            } else if (const char32_t control = controlCharacter(text.substr(i, length))) {
                char escaped[16];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(control));
                json += escaped;
                i += length;
            } else {
                json.append(text.substr(i, length));
                i += length;
            }
            continue;
        }
        switch (byte) {
        case '"':
            json += "\\\"";
            break;
        case '\\':
            json += "\\\\";
            break;
        case '\n':
            json += "\\n";
            break;
        case '\r':
            json += "\\r";
            break;
        case '\t':
            json += "\\t";
            break;
        default:
            if (byte < 0x20 || byte == 0x7F) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
                json += escaped;
            } else {
                json += static_cast<char>(byte);
            }
        }
        ++i;
    }
    return json + "\"";
}

std::string utcTimestamp(std::int64_t secondsSinceEpoch) {
    // The calendar worked out here rather than by the C library, whose 32-bit
    // Windows one gives up past 2038.
    using namespace std::chrono;
    const sys_seconds time{seconds{secondsSinceEpoch}};
    // floor rounds towards the past, so the time of day stays between 0 and 24 hours for times
    // before 1970 too: -1 gives 1969-12-31T23:59:59Z.
    const sys_days day = floor<days>(time);
    const year_month_day date{day};
    const hh_mm_ss clock{time - day};
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ",
                  static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<int>(clock.hours().count()),
                  static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()));
    return text;
}

std::string utcNow() {
    using namespace std::chrono;
    return utcTimestamp(duration_cast<seconds>(system_clock::now().time_since_epoch()).count());
}

std::optional<std::string> statusLine(const Report& report) {
    if (report.outcome == Outcome::Interrupted) {
        return std::nullopt;
    }
    // The update is asked before the connection, because a run that wrote ranges may hold both and
    // the later step decides the line.
    if (report.update) {
        return statusText(*report.update);
    }
    if (report.connection) {
        return statusText(*report.connection);
    }
    return std::nullopt;
}

namespace {

// "0, 1-3" of the ranges of `kind`.
std::string rangesOf(const UpdateOutcome& update, WriteKind kind) {
    // The codes stay in the order of the writes; rangeList joins neighbours but does not sort.
    std::vector<std::int32_t> ranges;
    for (const RangeWrite& write : update.writes) {
        if (write.kind == kind) {
            ranges.push_back(write.values.range);
        }
    }
    return rangeList(ranges);
}

// What to do next about a device of this outcome, as its line ends.
std::string then(Outcome outcome) {
    return "; " + std::string(outcomeRow(outcome).advice);
}

// A library whose codes the program does not know: each failed range by its
// code, claiming nothing of what the device did with it.
std::string failedSummary(const UpdateOutcome& update) {
    std::string text;
    for (const RangeWrite& write : update.writes) {
        if (write.kind == WriteKind::Failed) {
            text += (text.empty() ? "range " : ", range ") + std::to_string(write.values.range) +
                    " " + kindText(write.kind) + ": code " + std::to_string(write.result);
        }
    }
    text += "; the codes are the device library's own, so such a range may hold the new or the "
            "old value";
    if (update.count(WriteKind::Written) != 0) {
        text += "; the others were written";
    }
    return text + then(outcomeOf(update));
}

std::string writeSummary(const UpdateOutcome& update) {
    const std::size_t all = update.writes.size();
    const std::size_t refused = update.count(WriteKind::Refused);
    // One failed range is enough to take this way out, ahead of the question whether to write
    // again, since its code does not tell what the device holds.
    if (update.count(WriteKind::Failed) != 0) {
        return failedSummary(update);
    }
    if (!update.mustWriteAgain()) {
        if (refused == 0) {
            // A file may name fewer ranges than the device has, so "all" is kept for a full set;
            // otherwise the count is given against RangeCount.
            return all == RangeCount ? "all " + std::to_string(all) + " ranges written"
                                     : "written, " + std::to_string(all) + " of " +
                                           std::to_string(RangeCount) + " ranges in the file";
        }
        return "the device refused " + std::to_string(refused) + " of " + std::to_string(all) +
               " ranges (" + rangesOf(update, WriteKind::Refused) + "); the others were written" +
               then(outcomeOf(update));
    }
    std::string text = "the connection failed during the write";
    // The uncertain ranges come first and the written ones last; a kind with no ranges is left out
    // of the line. Failed ranges were dealt with above.
    for (const WriteKind kind :
         {WriteKind::Unconfirmed, WriteKind::NotSent, WriteKind::Refused, WriteKind::Written}) {
        const std::string list = rangesOf(update, kind);
        if (!list.empty()) {
            text += std::string("; ") + kindText(kind) + ": " + list;
        }
    }
    if (update.count(WriteKind::Unconfirmed) != 0) {
        text += "; the device may hold the new or the old values of an unconfirmed range";
    }
    return text + then(outcomeOf(update));
}

// Every range of the file: those tried by their kind, the rest not sent.
std::string interruptedSummary(const Report& report) {
    std::string text = "stopped before every range was written";
    const UpdateOutcome none;
    // Both choices are const objects of the same type, so the reference binds to one of them
    // without a copy; `none` stands in when the run stopped before there was an update.
    const UpdateOutcome& update = report.update ? *report.update : none;
    for (const WriteKind kind : {WriteKind::Written, WriteKind::Refused}) {
        const std::string list = rangesOf(update, kind);
        if (!list.empty()) {
            text += std::string("; ") + kindText(kind) + ": " + list;
        }
    }
    std::vector<std::int32_t> unsent;
    // The writes cover the first values of the file, so the rest begins at writes.size(): with
    // ranges 0 to 4 in the file and two writes made, 2, 3 and 4 are listed as "2-4".
    for (std::size_t i = update.writes.size(); i < report.values.size(); ++i) {
        unsent.push_back(report.values[i].range);
    }
    if (!unsent.empty()) {
        text += std::string("; ") + kindText(WriteKind::NotSent) + ": " + rangeList(unsent);
    }
    return text + then(report.outcome);
}

} // namespace

std::size_t displayWidth(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        // UTF-8 continuation bytes have 10 as their top two bits and are not counted: in "±" (C2
        // B1) only C2 is. A wide or combining character still counts as one column.
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

std::string rangeList(const std::vector<std::int32_t>& ranges) {
    std::string text;
    for (std::size_t i = 0; i < ranges.size();) {
        std::size_t last = i;
        // Extends the run while the next code is exactly one higher. For 0, 2, 3, 4, 7 the second
        // pass starts at 2 and stops at 4, and the loop resumes at 7. A repeated code is not
        // joined: 3, 3 gives "3, 3".
        while (last + 1 < ranges.size() && ranges[last + 1] == ranges[last] + 1) {
            ++last;
        }
        text += (text.empty() ? "" : ", ") + std::to_string(ranges[i]);
        if (last != i) {
            text += "-" + std::to_string(ranges[last]);
        }
        i = last + 1;
    }
    return text;
}

std::string outcomeSummary(const Report& report) {
    // The host comes from outside, so it is made printable once here for use in the cases below;
    // it is empty when the run has none.
    const std::string host = report.host ? printableText(*report.host) : std::string();
    switch (report.outcome) {
    case Outcome::BadFile: {
        std::string text = printableText(report.error.value_or(""));
        if (report.command == "write") {
            text += "; nothing was sent to " + host;
        }
        return text;
    }
    case Outcome::Checked:
        return printableText(report.file) + ": " + std::to_string(report.values.size()) + " of " +
               std::to_string(RangeCount) + " ranges ready to write";
    case Outcome::ConnectFailed: {
        const std::uint32_t error = report.connection ? report.connection->lastError : 0;
        std::string text =
            host + ": could not connect: " + printableText(platform::systemErrorText(error)) +
            " (error " + std::to_string(error) + ")";
        // Only a write needs telling that nothing was sent and what to do next; a connect had
        // nothing to send.
        if (report.command == "write") {
            text += "; nothing was sent" + then(report.outcome);
        }
        return text;
    }
    case Outcome::Interrupted:
    case Outcome::NotStarted:
        return host + ": " + interruptedSummary(report);
    // These outcomes leave the switch and are told from the update below. There is no default, so
    // a new Outcome without a case of its own would end up there too.
    case Outcome::Written:
    case Outcome::Refused:
    case Outcome::Unconfirmed:
        break;
    }
    // Reaching the device without an update is what a connect does.
    if (!report.update) {
        return host + ": connected and disconnected";
    }
    return host + ": " + writeSummary(*report.update);
}

std::string textReport(const Report& report) {
    std::vector<std::vector<std::string>> table;
    const bool results = report.update.has_value();
    table.push_back({"range", "label", "scale", "offset"});
    if (results) {
        table.front().push_back("result");
        table.front().push_back("kind");
    }
    for (std::size_t i = 0; i < report.values.size(); ++i) {
        const RangeValues& values = report.values[i];
        std::vector<std::string> row = {
            std::to_string(values.range),
            std::string(RangeNames.at(static_cast<std::size_t>(values.range))),
            valueCell(values.scale), valueCell(values.offset)};
        if (results) {
            // An untried range gets "-" for its result, because any number there could be read as
            // a code from the device.
            const bool tried = i < report.update->writes.size();
            row.push_back(tried ? std::to_string(report.update->writes[i].result) : "-");
            row.push_back(kindText(tried ? report.update->writes[i].kind : WriteKind::NotSent));
        }
        table.push_back(std::move(row));
    }
    // Sized from the heading, so a row must not have more cells than it. The heading is measured
    // along with the rows and sets the least width of a column.
    std::vector<std::size_t> widths(table.front().size(), 0);
    for (const auto& row : table) {
        for (std::size_t column = 0; column < row.size(); ++column) {
            widths[column] = std::max(widths[column], displayWidth(row[column]));
        }
    }
    std::string text;
    // A write that never connected sent nothing: no table of ranges.
    const bool sentOrChecked = report.command == "check" || results;
    if (!report.values.empty() && sentOrChecked) {
        for (const auto& row : table) {
            for (std::size_t column = 0; column < row.size(); ++column) {
                text += row[column];
                if (column + 1 < row.size()) {
                    // Pads to the widest cell plus two spaces: a "0" under "range" gets 4 + 2. The
                    // subtraction cannot wrap, as the width is the largest in that column. The
                    // last column is not padded, which keeps spaces off the line ends.
                    text.append(widths[column] - displayWidth(row[column]) + 2, ' ');
                }
            }
            text += '\n';
        }
    }
    if (const std::optional<std::string> status = statusLine(report)) {
        text += *status + '\n';
    }
    return text;
}

std::string jsonReport(const Report& report) {
    std::string json = "{\n";
    // `value` goes in as it is and must already be JSON; text has to pass through jsonString
    // first. `last` leaves out the comma, which JSON does not allow after the final member.
    const auto field = [&](std::string_view name, const std::string& value, bool last = false) {
        json += "  " + jsonString(name) + ": " + value + (last ? "\n" : ",\n");
    };
    field("program", jsonString("tarnwick-cli"));
    field("version", jsonString(TARNWICK_VERSION));
    field("command", jsonString(report.command));
    field("time", jsonString(report.time));
    field("host", jsonOptional(report.host, jsonString));
    field("file", report.file.empty() ? "null" : jsonString(report.file));

    std::string ranges = "[";
    for (std::size_t i = 0; i < report.values.size(); ++i) {
        const RangeValues& values = report.values[i];
        // Rows and values are parallel, and the texts below come from the row at the same index;
        // at() throws if there are fewer rows than values.
        const CalibrationRow& row = report.rows.at(i);
        std::optional<std::uint32_t> result;
        std::optional<std::string> kind;
        if (report.update) {
            const bool tried = i < report.update->writes.size();
            if (tried) {
                result = report.update->writes[i].result;
            }
            // A range not reached has a kind but a null result, while a run without an update
            // leaves both null.
            kind = kindName(tried ? report.update->writes[i].kind : WriteKind::NotSent);
        }
        ranges += i == 0 ? "\n" : ",\n";
        // Both numbers are given as the row's text, as the shortest decimal and as bits, so the
        // exact double survives a JSON reader that handles numbers with less precision.
        ranges += "    {\"range\": " + std::to_string(values.range) + ", \"label\": " +
                  jsonString(RangeNames.at(static_cast<std::size_t>(values.range))) +
                  ",\n     \"scaleText\": " + jsonString(row.scaleText) +
                  ", \"scale\": " + shortestText(values.scale) +
                  ", \"scaleBits\": " + jsonString(bitsText(values.scale)) +
                  ",\n     \"offsetText\": " + jsonString(row.offsetText) +
                  ", \"offset\": " + shortestText(values.offset) +
                  ", \"offsetBits\": " + jsonString(bitsText(values.offset)) +
                  ",\n     \"result\": " + jsonOptional(result, jsonNumber) +
                  ", \"kind\": " + jsonOptional(kind, jsonString) + "}";
    }
    ranges += report.values.empty() ? "]" : "\n  ]";
    field("ranges", ranges);

    field("outcome", jsonString(outcomeName(report.outcome)));
    field("exitCode", std::to_string(exitCode(report.outcome)));
    std::optional<std::uint32_t> connectError;
    // The code is recorded only for a connection that failed; one that succeeded gives null, as
    // does a run that never tried.
    if (report.connection && !report.connection->connected()) {
        connectError = report.connection->lastError;
    }
    field("connectError", jsonOptional(connectError, jsonNumber));
    std::optional<std::uint32_t> firstError;
    if (report.update) {
        firstError = report.update->firstError();
    }
    field("firstError", jsonOptional(firstError, jsonNumber));
    field("status", jsonOptional(statusLine(report), jsonString));
    field("error", jsonOptional(report.error, jsonString));

    const RecordFacts& facts = report.facts;
    field("record", jsonString("device"));
    field("device", jsonOptional(facts.device, jsonString));
    field("operator", jsonString(facts.operatorName));
    field("machine", jsonString(facts.machine));
    field("startTime", jsonString(facts.startTime));
    field("endTime", jsonString(facts.endTime));
    field("fileSha256", jsonOptional(facts.fileSha256, jsonString));
    field("deviceOutcome", jsonOptional(facts.deviceOutcome, jsonString));
    // Already JSON, so it is not quoted. Unlike the other optional fields, the whole member is
    // left out when there is none, so a reader must test for the key and not just for null.
    if (report.calibration) {
        field("calibration", *report.calibration);
    }
    std::string references = "[";
    for (const Reference& reference : facts.conditions.references) {
        // A length of 1 means that only "[" has been written, which marks the first entry; the
        // same test below closes an empty list as "[]".
        references += (references.size() == 1 ? "\n" : ",\n") + std::string("    {\"id\": ") +
                      jsonString(reference.id) +
                      ", \"description\": " + jsonString(reference.description) +
                      ",\n     \"certificate\": " + jsonString(reference.certificate) +
                      ", \"due\": " + jsonString(reference.due) + "}";
    }
    references += references.size() == 1 ? "]" : "\n  ]";
    field("references", references);
    field("temperature", jsonOptional(facts.conditions.temperature, jsonString));
    field("humidity", jsonOptional(facts.conditions.humidity, jsonString));
    std::optional<std::string> interval;
    std::optional<std::string> nextDue;
    // Without an interval both fields are null. With one, the interval is recorded whatever the
    // outcome, and the due date is counted from the start time of the run.
    if (facts.conditions.interval) {
        interval = facts.conditions.interval->text;
        // Only a write the device took whole is a calibration that holds.
        if (report.outcome == Outcome::Written) {
            nextDue = nextDueDate(facts.conditions, facts.startTime);
        }
    }
    field("interval", jsonOptional(interval, jsonString));
    field("nextDue", jsonOptional(nextDue, jsonString));
    field("frontEnd", jsonString(report.frontEnd));
    field("stoppedAt", jsonOptional(report.stop, [](const StoppedEntry& stop) {
              return "{\"range\": " + std::to_string(stop.range) +
                     ", \"entry\": " + jsonString(stop.offset ? "offset" : "scale") +
                     ", \"text\": " + jsonString(stop.text) + "}";
          }));
    // The chain text is JSON too and goes in unquoted; here a missing one is written as null.
    field("chain", report.chain.value_or("null"));
    // The one call that passes `last`: a field added after it has to take over that argument, or
    // the document is no longer valid JSON.
    field("library", jsonLibrary(facts.library), true);
    return json + "}\n";
}

std::string jsonLibrary(const std::optional<LibraryFacts>& library) {
    if (!library) {
        return "null";
    }
    // Ends without a line break or comma, so that the caller can place the object as the value of
    // a member.
    return "{\"path\": " + jsonString(library->path) +
           ", \"sha256\": " + jsonOptional(library->sha256, jsonString) +
           ", \"standIn\": " + (library->standIn ? "true" : "false") + "}";
}

} // namespace tarnwick
