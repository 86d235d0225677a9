/*
 * Checks a calibration file for the window and rewrites its numbers for the entry fields. The
 * entries are first converted as they stand, then the ranges are counted, and last each text gets
 * the window's separator and is converted again, to be compared with the first value. The first
 * failure throws, so the caller gets a complete list of rows or none. Rows and prepared values are
 * paired by index.
 */
#include "WindowEntries.h"

#include "CalibrationValue.h"
#include "RangeTable.h"

#include <array>
#include <bit>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace tarnwick {

namespace {

// "range 3 is not" or "ranges 0, 1, 2 are not".
std::string missingRanges(const CalibrationFile& file) {
    // The rows' ranges index this array unchecked, so they must already lie within 0 to RangeCount
    // - 1.
    std::array<bool, RangeCount> named{};
    for (const CalibrationRow& row : file.rows) {
        named[static_cast<std::size_t>(row.range)] = true;
    }
    std::string list;
    int missing = 0;
    for (std::int32_t range = 0; range < RangeCount; ++range) {
        if (!named[static_cast<std::size_t>(range)]) {
            list += (missing++ == 0 ? "" : ", ") + std::to_string(range);
        }
    }
    return missing == 1 ? "range " + list + " is not" : "ranges " + list + " are not";
}

// Replaces every '.', so "1.5" becomes "1,5" under a comma. A separator of several bytes can make
// the result longer than the reserved size.
std::string withSeparator(const std::string& text, std::string_view decimalSeparator) {
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        if (c == '.') {
            shown += decimalSeparator;
        } else {
            shown += c;
        }
    }
    return shown;
}

// Compares bits because == would take -0.0 for 0.0 and would never match a NaN. A text that the
// conversion rejects with a runtime_error counts as a mismatch, so the caller reports both cases
// alike.
bool readsAs(const std::string& text, std::string_view decimalSeparator, double value) {
    try {
        return std::bit_cast<std::uint64_t>(ConvertCalibrationValue(text, decimalSeparator)) ==
               std::bit_cast<std::uint64_t>(value);
    } catch (const std::runtime_error&) {
        return false;
    }
}

} // namespace

std::vector<CalibrationRow> windowEntries(const CalibrationFile& file,
                                          std::string_view decimalSeparator) {
    // Every entry as tarnwick-cli write would send it; a bad one ends here.
    const std::vector<RangeValues> values = prepareRanges(file);
    // The count stands for full coverage, which holds as long as no range appears twice.
    if (file.rows.size() != static_cast<std::size_t>(RangeCount)) {
        throw CalibrationFileError(
            file.name, 0,
            missingRanges(file) + " in the file; the window writes all " +
                std::to_string(RangeCount) +
                " ranges at every Update, so it opens only a file that names each one; to "
                "write only some ranges, use tarnwick-cli write");
    }
    std::vector<CalibrationRow> rows;
    rows.reserve(file.rows.size());
    for (std::size_t i = 0; i < file.rows.size(); ++i) {
        const CalibrationRow& row = file.rows[i];
        CalibrationRow shown{row.range, withSeparator(row.scaleText, decimalSeparator),
                             withSeparator(row.offsetText, decimalSeparator), row.line};
        // The message quotes the text as written in the file, not the rewritten one, so that it
        // can be found on the named line.
        const auto check = [&](const std::string& text, const std::string& written, double value,
                               const char* what) {
            if (!readsAs(text, decimalSeparator, value)) {
                throw CalibrationFileError(
                    file.name, row.line,
                    std::string(what) + " of range " + std::to_string(row.range) + ": \"" +
                        written +
                        "\" would not read as the same number with the window's decimal "
                        "separator \"" +
                        std::string(decimalSeparator) +
                        "\"; tarnwick-cli write sends the file as written");
            }
        };
        // The offset is checked first, so a row with two bad entries reports its offset.
        check(shown.offsetText, row.offsetText, values[i].offset, "offset");
        check(shown.scaleText, row.scaleText, values[i].scale, "scale");
        // Moved only after both checks, which still read the texts of this row.
        rows.push_back(std::move(shown));
    }
    return rows;
}

} // namespace tarnwick
