#pragma once

#include <limits>
#include <string_view>

namespace tarnwick {

// A calibration value is computed in x87 extended precision before it is narrowed.
static_assert(std::numeric_limits<long double>::digits == 64,
              "calibration values need an 80-bit extended long double");

// Converts one entry text to a calibration value. `decimalSeparator` is one
// character (UTF-8), supplied by the window from the user's locale.
// Throws EConvertError("'<text>' is not a valid floating point value").
long double ParseCalibrationValue(std::string_view text, std::string_view decimalSeparator);

// Rounds a calibration value to the nearest double, ties to even.
// Throws EOverflow("Floating point overflow") when the result is not finite.
double NarrowToDouble(long double value);

} // namespace tarnwick
