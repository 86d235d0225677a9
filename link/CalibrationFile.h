// A calibration file: the entry texts of some or all of the eight ranges, as
// a technician keeps them for a bench or a batch of devices.
//
//     # Tarnwick calibration
//     range,scale,offset
//     0,1.0025,-0.004
//     3,0.998,0.0012
//
// Plain UTF-8 (a byte-order mark at the start is skipped), LF or CRLF line
// ends. The header line comes first and is exactly "range,scale,offset"; then
// one row per range code (0 to RangeCount - 1), each at most once, in any
// order. Blank lines and lines that start with '#' are ignored wherever they
// stand. A row has exactly three fields separated by commas, taken exactly as
// written: no spaces are trimmed and no quotes are understood, so a scale or an
// offset reaches the conversion just as the same text typed into the window would
// (the conversion itself allows spaces around the number). The decimal
// separator is '.' whatever the locale. Ranges that are not in the file are
// not written.
//
// Reading checks the lines; preparing converts every entry. Either throws
// CalibrationFileError, whose message names the file, the line and what is
// wrong, so that nothing is sent from a file with any fault in it.
#pragma once

#include "ConversionErrors.h"
#include "Outcomes.h"

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

class CalibrationFileError : public MessageError {
public:
    // "<file>:<line>: <reason>", or "<file>: <reason>" when line is 0.
    CalibrationFileError(const std::string& file, int line, const std::string& reason);

    const std::string& file() const { return file_; }
    // 1 for the first line; 0 when the fault is the file's as a whole.
    int line() const { return line_; }
    const std::string& reason() const { return reason_; }

private:
    std::string file_;
    int line_;
    std::string reason_;
};

// One row of the file: a range's two entry texts, exactly as written.
struct CalibrationRow {
    std::int32_t range = 0;
    std::string scaleText;
    std::string offsetText;
    int line = 0;
};

struct CalibrationFile {
    // The name the file was read under, for messages.
    std::string name;
    // In range-code order.
    std::vector<CalibrationRow> rows;
};

// The header line of every calibration file.
inline constexpr std::string_view CalibrationHeader = "range,scale,offset";
// A calibration file is a few hundred bytes; anything much larger is the wrong
// file, and is refused before it is read into memory.
inline constexpr std::size_t CalibrationFileLimit = 64 * 1024;

// Reads one row of a file in the calibration file's form: its fields, split at
// commas and taken exactly as written, and its line number. Throws a
// CalibrationFileError of its own for a bad row.
using CsvRowReader = std::function<void(const std::vector<std::string_view>& fields, int line)>;

// How the calibration file and the fleet file are read alike: a header line,
// then rows; a byte-order mark and CRLF endings are taken, blank and `#`
// lines skipped anywhere, and quotes refused. A file without `header` or with
// no rows after it is refused, naming the `rowsName` it lacks ("ranges").
// A file whose header may hold more columns than `header` names gives
// `headerRow`, which reads the header's fields and throws for a wrong one;
// `header` then names what the header must start with.
void readCsvRows(std::string_view content, const std::string& name, std::string_view header,
                 std::string_view rowsName, const CsvRowReader& row,
                 const CsvRowReader& headerRow = {});

// Checks `content` line by line; `name` is used in messages.
CalibrationFile parseCalibrationFile(std::string_view content, const std::string& name);
// Reads and checks the file at `path` (UTF-8 on every platform).
CalibrationFile readCalibrationFile(const std::string& path);
// The bytes readCalibrationFile() checks, for a caller that keeps them too.
std::string readCalibrationBytes(const std::string& path);

// The bytes of the file at `path`, which a reader of `kind` ("calibration
// file", "fleet file") then checks: a regular file of at most `limit` bytes,
// else a CalibrationFileError at line 0 that says why.
std::string readInputFile(const std::string& path, std::size_t limit, std::string_view kind);

// Converts every row's entries with '.' as the decimal separator, offset
// first as the window does, in range-code order. A bad entry throws with the
// conversion's own message.
std::vector<RangeValues> prepareRanges(const CalibrationFile& file);

} // namespace tarnwick
