// The reader compare takes records with. Whatever the bytes, it either refuses
// them with a message that names the file, or returns a device record whose
// ranges are the range table's codes, each once and in order, with 16 hex
// digits of bits and a known kind, and whose texts are UTF-8. Those texts written out again as
// JSON, escaped otherwise than the program writes them, read back the same.
#include "FuzzCheck.h"
#include "PrintableText.h"
#include "RangeTable.h"
#include "RecordReader.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <system_error>

namespace {

using tarnwick::fuzz::check;

// Passed to parseRecord as the name its messages must begin with; the bytes themselves come from
// the fuzzer.
const std::string File = "fuzzed.json";

// Walks the text one sequence at a time. Bytes below 0x80 are stepped over here, so
// utf8SequenceLength is asked only about sequences that start with a higher byte. Empty text
// passes.
bool isUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        const std::size_t length = tarnwick::utf8SequenceLength(text.substr(i));
        // A length of 0 has to end the walk: adding it to i would loop forever.
        if (length == 0) {
            return false;
        }
        i += length;
    }
    return true;
}

// Every byte below 0x80 that is not a letter or a digit as \u00XX.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up are negative; without this cast they would fail
        // the >= 0x80 test and reach the escape.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80 || (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
            (byte >= 'a' && byte <= 'z')) {
            out += c;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04X", byte);
            out += escaped;
        }
    }
    return out + "\"";
}

// After "FILE:": "LINE:COLUMN: reason", a place no further than one past the
// text's end, or " reason" for the file as a whole.
bool placeInText(std::string_view rest, std::string_view text) {
    if (rest.starts_with(' ')) {
        return true;
    }
    int line = 0;
    int column = 0;
    const char* const end = rest.data() + rest.size();
    // from_chars reports a number too large for int as an error, so such a place is rejected
    // rather than wrapped. The test for end comes before afterLine is read, since rest may stop
    // right after the digits.
    const auto [afterLine, lineError] = std::from_chars(rest.data(), end, line);
    if (lineError != std::errc() || afterLine == end || *afterLine != ':') {
        return false;
    }
    const auto [afterColumn, columnError] = std::from_chars(afterLine + 1, end, column);
    if (columnError != std::errc() || afterColumn == end || *afterColumn != ':') {
        return false;
    }
    // Adding 1 counts the line after the last newline, so empty text has one line and "a\nb" has
    // two. The column is held against the length of the whole text, not of its own line.
    const auto lines = std::count(text.begin(), text.end(), '\n') + 1;
    return line >= 1 && line <= lines && column >= 1 &&
           static_cast<std::size_t>(column) <= text.size() + 1;
}

std::string optional(const std::optional<std::string>& text) {
    return text ? quoted(*text) : "null";
}

// Builds the JSON by hand, with each string value passing through quoted, so the second parse has
// to undo escapes. Absent optionals become a bare null, which must read back as absent and not as
// an empty string.
std::string written(const tarnwick::DeviceRecord& record) {
    std::string text = "{\"record\":\"device\",\"device\":" + optional(record.device) +
                       ",\"host\":" + optional(record.host) +
                       ",\"startTime\":" + quoted(record.startTime) + ",\"ranges\":[";
    for (std::size_t i = 0; i < record.ranges.size(); ++i) {
        const tarnwick::RecordRange& range = record.ranges[i];
        text += (i == 0 ? "{\"range\":" : ",{\"range\":") + std::to_string(range.range) +
                ",\"scaleText\":" + quoted(range.scaleText) +
                ",\"scaleBits\":" + quoted(range.scaleBits) +
                ",\"offsetText\":" + quoted(range.offsetText) +
                ",\"offsetBits\":" + quoted(range.offsetBits) +
                ",\"kind\":" + optional(range.kind) + "}";
    }
    return text + "]}";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::optional<tarnwick::DeviceRecord> record;
    try {
        record = tarnwick::parseRecord(text, File).device;
    } catch (const tarnwick::RecordError& error) {
        // Must come before the next check: it guarantees that the message is at least as long as
        // the name and colon that substr skips.
        check(error.message().starts_with(File + ":"), "a refusal names the file");
        check(placeInText(error.message().substr(File.size() + 1), text),
              "a refusal's line and column are in the text");
        return 0;
    }
    // An accepted text need not hold a device record; without one there is nothing further to
    // compare.
    if (!record) {
        return 0;
    }
    check(record->device || record->host, "a device record names a device or a host");
    // Starting at -1 lets code 0 come first while negative codes fail. Because each code must
    // exceed the one before, codes 0, 2, 2 stop at the third, which rules out duplicates as well
    // as disorder.
    int previous = -1;
    for (const tarnwick::RecordRange& range : record->ranges) {
        check(range.range > previous && range.range < tarnwick::RangeCount,
              "ranges are range codes, once, in order");
        previous = range.range;
        for (const std::string* bits : {&range.scaleBits, &range.offsetBits}) {
            check(bits->size() == 16 &&
                      bits->find_first_not_of("0123456789abcdef") == std::string::npos,
                  "bits are 16 lower-case hex digits");
        }
        check(!range.kind || *range.kind == "written" || *range.kind == "refused" ||
                  *range.kind == "unconfirmed" || *range.kind == "not-sent" ||
                  *range.kind == "failed",
              "a kind is one of the five");
        check(isUtf8(range.scaleText) && isUtf8(range.offsetText), "texts are UTF-8");
    }
    check(isUtf8(record->device.value_or("")) && isUtf8(record->host.value_or("")),
          "names are UTF-8");

    // Outside the try block on purpose: a RecordError here escapes and ends the run, so a text
    // written from an accepted record must itself be accepted.
    const auto again = tarnwick::parseRecord(written(*record), File).device;
    // Testing again first keeps the later operands from reading an empty optional. The equal range
    // counts are what make indexing both vectors with one i valid below.
    check(again && again->device == record->device && again->host == record->host &&
              again->startTime == record->startTime &&
              again->ranges.size() == record->ranges.size(),
          "the record written out again reads the same");
    for (std::size_t i = 0; i < record->ranges.size(); ++i) {
        const tarnwick::RecordRange& a = record->ranges[i];
        const tarnwick::RecordRange& b = again->ranges[i];
        check(a.range == b.range && a.scaleText == b.scaleText && a.scaleBits == b.scaleBits &&
                  a.offsetText == b.offsetText && a.offsetBits == b.offsetBits && a.kind == b.kind,
              "each range written out again reads the same");
    }
    return 0;
}
