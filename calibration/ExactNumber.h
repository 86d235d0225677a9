// Exact numbers for the calibration arithmetic: a decimal text taken as the
// rational it writes, a double as the rational it holds, and a rational
// brought back to the nearest double, ties to even. Nothing here passes
// through a floating-point operation, so every build gets the same bits.
#pragma once

#include <boost/multiprecision/cpp_int.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

using ExactInteger = boost::multiprecision::cpp_int;
using Exact = boost::multiprecision::cpp_rational;

// The decimal text `text` as the exact number it writes: an optional sign,
// digits with at most one '.', at least one digit, then optionally 'e' or 'E',
// a sign and digits. No spaces. None for anything else, for more than
// DecimalDigitLimit digits and for an exponent beyond ±DecimalExponentLimit:
// no meter reads so many, and a huge text would take long to take exactly.
inline constexpr int DecimalDigitLimit = 100;
inline constexpr int DecimalExponentLimit = 400;
std::optional<Exact> parseDecimal(std::string_view text);

// The exact value of a finite double; none for an infinity or a NaN.
std::optional<Exact> exactOf(double value);

// The double nearest `value`, ties to even, subnormals included; none when
// the nearest is beyond the largest finite double (the rounding would give an
// infinity). A negative value rounds as its magnitude does.
std::optional<double> nearestDouble(const Exact& value);

// The double nearest the square root of `value` (not negative), ties to even.
double nearestSquareRoot(const Exact& value);

// |value|.
Exact magnitude(const Exact& value);

} // namespace tarnwick
