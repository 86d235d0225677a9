#include "CalibrationFile.h"

#include "CalibrationValue.h"
#include "ConversionErrors.h"
#include "Files.h"
#include "RangeTable.h"
#include "SystemError.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>

namespace tarnwick {

namespace {

std::string located(const std::string& file, int line, const std::string& reason) {
    return line > 0 ? file + ":" + std::to_string(line) + ": " + reason : file + ": " + reason;
}

// A '\r' does not count as blank here, so the caller strips it from the line first.
bool isBlank(std::string_view line) {
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

// A line with n commas gives n + 1 fields, empty ones included: "0,1.5," gives "0", "1.5" and "",
// and an empty line gives one empty field.
std::vector<std::string_view> splitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = line.find(',', start);
        // When no comma is left, comma is npos and the length far exceeds the line; substr cuts it
        // at the line's end.
        fields.push_back(line.substr(start, comma - start));
        if (comma == std::string_view::npos) {
            return fields;
        }
        start = comma + 1;
    }
}

// A range code in decimal digits, without a sign, spaces or leading zeros.
std::optional<std::int32_t> rangeCode(std::string_view field) {
    // from_chars would read "03" as 3, so a leading zero is refused here, while "0" alone passes.
    if (field.empty() || (field.size() > 1 && field[0] == '0')) {
        return std::nullopt;
    }
    std::int32_t code = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), code);
    // from_chars stops at the first character it cannot use and still reports success, so "3x" is
    // caught only by the check on end. A number too big for 32 bits sets error instead.
    if (error != std::errc{} || end != field.data() + field.size() || code < 0 ||
        code >= RangeCount) {
        return std::nullopt;
    }
    return code;
}

} // namespace

// The base takes the joined text; file, line and reason are also kept apart, so a caller need not
// take the message to pieces.
CalibrationFileError::CalibrationFileError(const std::string& file, int line,
                                           const std::string& reason)
    : MessageError(located(file, line, reason))
    , file_(file)
    , line_(line)
    , reason_(reason) {}

void readCsvRows(std::string_view content, const std::string& name, std::string_view header,
                 std::string_view rowsName, const CsvRowReader& row,
                 const CsvRowReader& headerRow) {
    constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
    if (content.starts_with(ByteOrderMark)) {
        content.remove_prefix(ByteOrderMark.size());
    }
    bool headerSeen = false;
    bool rowSeen = false;
    // Counts blank and comment lines too, so that the number in a message matches the line an
    // editor shows.
    int lineNumber = 0;
    while (!content.empty()) {
        ++lineNumber;
        const std::size_t end = content.find('\n');
        std::string_view line = content.substr(0, end);
        // npos + 1 wraps to 0, which would remove nothing and loop for ever, so a last line
        // without '\n' takes all that is left.
        content.remove_prefix(end == std::string_view::npos ? content.size() : end + 1);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        if (isBlank(line) || line.starts_with('#')) {
            continue;
        }
        // Comment lines are already skipped, so a quote inside one is accepted; in the header or a
        // row it ends the read.
        if (line.find('"') != std::string_view::npos) {
            throw CalibrationFileError(
                name, lineNumber,
                "quoted fields are not understood; write the values without quotes");
        }
        // A headerRow callback replaces the exact comparison below. It refuses a header by
        // throwing, so a plain return counts as acceptance.
        if (!headerSeen && headerRow) {
            headerRow(splitFields(line), lineNumber);
            headerSeen = true;
            continue;
        }
        if (!headerSeen) {
            if (line != header) {
                throw CalibrationFileError(name, lineNumber,
                                           "the first line must be the header \"" +
                                               std::string(header) + "\"");
            }
            headerSeen = true;
            continue;
        }
        row(splitFields(line), lineNumber);
        rowSeen = true;
    }
    // Content without any line leaves lineNumber at 0 and the message without a number; after
    // comments alone it names the last line read.
    if (!headerSeen) {
        throw CalibrationFileError(name, lineNumber,
                                   "no header \"" + std::string(header) + "\" and no " +
                                       std::string(rowsName) + ": the file is empty");
    }
    if (!rowSeen) {
        throw CalibrationFileError(name, lineNumber,
                                   "no " + std::string(rowsName) + " after the header");
    }
}

CalibrationFile parseCalibrationFile(std::string_view content, const std::string& name) {
    CalibrationFile file{name, {}};
    // The line on which each range code first appeared. 0 can stand for "not yet" because
    // readCsvRows counts lines from 1.
    std::array<int, RangeCount> lineOfRange{};
    readCsvRows(content, name, CalibrationHeader, "ranges",
                [&](const std::vector<std::string_view>& fields, int lineNumber) {
                    const auto fail = [&](const std::string& reason) {
                        throw CalibrationFileError(name, lineNumber, reason);
                    };
                    if (fields.size() != 3) {
                        fail(std::to_string(fields.size()) +
                             " fields where 3 are expected (range,scale,offset); the decimal "
                             "separator is '.'");
                    }
                    const std::optional<std::int32_t> range = rangeCode(fields[0]);
                    // fail throws on every path, so the dereference below is reached only with a
                    // code that lies inside the array.
                    if (!range) {
                        fail("unknown range \"" + std::string(fields[0]) + "\"; range codes are " +
                             rangeCodesText());
                    }
                    int& firstLine = lineOfRange[static_cast<std::size_t>(*range)];
                    if (firstLine != 0) {
                        fail("range " + std::to_string(*range) + " given twice (first on line " +
                             std::to_string(firstLine) + ")");
                    }
                    firstLine = lineNumber;
                    file.rows.push_back(
                        {*range, std::string(fields[1]), std::string(fields[2]), lineNumber});
                });
    // Duplicates were refused above, so no two rows compare equal and an unstable sort gives one
    // possible order, which prepareRanges passes on.
    std::sort(file.rows.begin(), file.rows.end(),
              [](const CalibrationRow& a, const CalibrationRow& b) { return a.range < b.range; });
    return file;
}

std::string readInputFile(const std::string& path, std::size_t limit, std::string_view kind) {
    platform::FileBytes bytes = platform::readRegularFile(path, limit);
    switch (bytes.fault) {
    case platform::FileBytes::Fault::None:
        // Returning a member of a local would copy it; the move hands over the buffer instead.
        return std::move(bytes.content);
    case platform::FileBytes::Fault::CannotOpen:
        throw CalibrationFileError(
            path, 0, "cannot be opened for reading: " + platform::systemErrorText(bytes.error));
    case platform::FileBytes::Fault::NotRegular:
        throw CalibrationFileError(path, 0, "is " + bytes.what + ", not a " + std::string(kind));
    case platform::FileBytes::Fault::TooLarge: {
        // MiB is used only for a whole number of them: a limit of 2097152 reads "2 MiB", while
        // 65536 reads "64 KiB".
        const bool mebibytes = limit % (1024 * 1024) == 0;
        const std::string size = mebibytes ? std::to_string(limit / (1024 * 1024)) + " MiB"
                                           : std::to_string(limit / 1024) + " KiB";
        throw CalibrationFileError(path, 0, "larger than " + size + ": not a " + std::string(kind));
    }
    // Leaves the switch for the throw below, which also covers a value that no case names.
    case platform::FileBytes::Fault::CannotRead:
        break;
    }
    throw CalibrationFileError(path, 0,
                               "cannot be read: " + platform::systemErrorText(bytes.error));
}

CalibrationFile readCalibrationFile(const std::string& path) {
    return parseCalibrationFile(readCalibrationBytes(path), path);
}

std::string readCalibrationBytes(const std::string& path) {
    return readInputFile(path, CalibrationFileLimit, "calibration file");
}

// The list is returned only once every row has converted, so one bad entry yields no values at
// all, not even those of the rows before it.
std::vector<RangeValues> prepareRanges(const CalibrationFile& file) {
    std::vector<RangeValues> ranges;
    ranges.reserve(file.rows.size());
    for (const CalibrationRow& row : file.rows) {
        // Adds file, line and range to an error that knows only the text, as in "a.csv:5: offset
        // of range 3: 'x' is not a valid floating point value". messageOf keeps a quoted text with
        // a NUL in it whole, where what() would end early.
        const auto convert = [&](const std::string& text, const char* what) {
            try {
                return ConvertCalibrationValue(text, ".");
            } catch (const std::runtime_error& error) {
                // EConvertError and EOverflow, with the window's own words.
                throw CalibrationFileError(file.name, row.line,
                                           std::string(what) + " of range " +
                                               std::to_string(row.range) + ": " + messageOf(error));
            }
        };
        const double offset = convert(row.offsetText, "offset");
        const double scale = convert(row.scaleText, "scale");
        // Scale goes before offset here although it is converted second; both are doubles, so a
        // swap would compile and send wrong values.
        ranges.push_back({row.range, scale, offset});
    }
    return ranges;
}

} // namespace tarnwick
