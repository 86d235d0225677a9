// A calibration file as the window opens it. The window writes every range at
// each Update and converts its fields with the user's decimal separator, while
// a file names its ranges and writes '.'; so the file must name every range,
// and each entry goes into its field with the window's separator in place of
// '.', read back to the very bits that tarnwick-cli would send for it.
#pragma once

#include "CalibrationFile.h"

#include <string_view>
#include <vector>

namespace tarnwick {

// The rows of `file`, one per range in code order, with their entry texts as
// the window converts them under `decimalSeparator`. Throws
// CalibrationFileError for a bad entry (as prepareRanges), for a file that
// leaves out a range, and for an entry that would not read back as the same
// double with that separator, naming its line.
std::vector<CalibrationRow> windowEntries(const CalibrationFile& file,
                                          std::string_view decimalSeparator);

} // namespace tarnwick
