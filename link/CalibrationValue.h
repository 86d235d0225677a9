#pragma once

#include <limits>
#include <string_view>

namespace tarnwick {

// A calibration value is computed in x87 extended precision before it is narrowed.
static_assert(std::numeric_limits<long double>::digits == 64,
              "calibration values need an 80-bit extended long double");

// Converts one entry text to the double the device receives: parsed and
// narrowed in one go, under one setting of the x87 unit, whatever the caller's
// was; the caller's control word comes back with no exception pending under it.
// Throws as ParseCalibrationValue, then as NarrowToDouble.
double ConvertCalibrationValue(std::string_view text, std::string_view decimalSeparator);

// The two steps of ConvertCalibrationValue on their own, each as safe to call
// from any setting of the x87 unit.
// Converts one entry text to a calibration value. `decimalSeparator` is one
// character (UTF-8), supplied by the window from the user's locale.
// Throws EConvertError("'<text>' is not a valid floating point value").
long double ParseCalibrationValue(std::string_view text, std::string_view decimalSeparator);

// Rounds a calibration value to the nearest double, ties to even.
// Throws EOverflow("Floating point overflow") when the result is not finite.
double NarrowToDouble(long double value);

} // namespace tarnwick
