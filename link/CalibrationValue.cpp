#include "CalibrationValue.h"

#include "ConversionErrors.h"
#include "ExtendedPrecision.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

// An entry text is read as: spaces, an optional sign, digits with at most one decimal
// separator, an optional exponent, spaces. All mantissa digits are gathered into one
// extended integer (acc * 10 + digit, each step rounded), which is then multiplied or
// divided by a power of ten that is itself rounded only once. The sign is applied last.

namespace tarnwick {

namespace {

// 10^27 = 5^27 * 2^27 and 5^27 still fits a 64-bit significand, so powers up to here
// are exact products.
constexpr int ExactPowerLimit = 27;

// 10^4932 is the last power of ten below the extended maximum (about 1.19e4932).
constexpr int FinitePowerLimit = 4932;

// Exponent digits stop being taken once the exponent reaches this; a digit left over
// makes the text invalid.
constexpr int ExponentDigitStop = 500;

constexpr std::array<long double, ExactPowerLimit + 1> ExactPowers = [] {
    std::array<long double, ExactPowerLimit + 1> powers{};
    long double power = 1.0L;
    for (auto& entry : powers) {
        entry = power;
        power *= 10.0L;
    }
    return powers;
}();

// 5^k as little-endian 32-bit limbs, large enough for k = FinitePowerLimit
// (log2(5) < 7/3).
class PowerOfFive {
public:
    void multiplyByFive() {
        std::uint64_t carry = 0;
        for (std::size_t i = 0; i < used_; ++i) {
            const std::uint64_t product = std::uint64_t{limbs_[i]} * 5 + carry;
            limbs_[i] = static_cast<std::uint32_t>(product);
            carry = product >> 32;
        }
        if (carry != 0) {
            limbs_[used_++] = static_cast<std::uint32_t>(carry);
        }
    }

    // The value rounded to a 64-bit significand, ties to even, then scaled by 2^scale.
    long double rounded(int scale) const {
        const int width = static_cast<int>(32 * (used_ - 1)) + std::bit_width(limbs_[used_ - 1]);
        const int shift = width > 64 ? width - 64 : 0;
        std::uint64_t significand = 0;
        for (int i = width - 1; i >= shift; --i) {
            significand = (significand << 1) | bit(i);
        }
        if (shift > 0 && bit(shift - 1) != 0 && (anyBitBelow(shift - 1) || (significand & 1))) {
            ++significand;
            if (significand == 0) { // carried out of 64 bits
                significand = std::uint64_t{1} << 63;
                return std::ldexp(static_cast<long double>(significand), shift + 1 + scale);
            }
        }
        return std::ldexp(static_cast<long double>(significand), shift + scale);
    }

private:
    static constexpr std::size_t LimbCount = FinitePowerLimit * 7 / 3 / 32 + 2;

    std::uint64_t bit(int index) const {
        return (limbs_[static_cast<std::size_t>(index) / 32] >> (index % 32)) & 1u;
    }

    bool anyBitBelow(int index) const {
        const auto whole = static_cast<std::size_t>(index) / 32;
        for (std::size_t i = 0; i < whole; ++i) {
            if (limbs_[i] != 0) {
                return true;
            }
        }
        const std::uint32_t mask = (std::uint32_t{1} << (index % 32)) - 1;
        return (limbs_[whole] & mask) != 0;
    }

    std::array<std::uint32_t, LimbCount> limbs_{1};
    std::size_t used_ = 1;
};

// Powers of ten past the exact ones, each rounded once from the exact integer, so a
// large exponent carries no error built up by repeated rounded products. Built on the
// first text that needs one.
class LargePowersOfTen {
public:
    LargePowersOfTen() {
        PowerOfFive five;
        for (int k = 1; k <= FinitePowerLimit; ++k) {
            five.multiplyByFive();
            if (k > ExactPowerLimit) {
                powers_[static_cast<std::size_t>(k - ExactPowerLimit - 1)] = five.rounded(k);
            }
        }
    }

    long double operator[](int k) const {
        return powers_[static_cast<std::size_t>(k - ExactPowerLimit - 1)];
    }

private:
    std::array<long double, FinitePowerLimit - ExactPowerLimit> powers_{};
};

// 10^k rounded to extended precision; infinite past the extended range.
long double powerOfTen(std::int64_t k) {
    if (k <= ExactPowerLimit) {
        return ExactPowers[static_cast<std::size_t>(k)];
    }
    if (k > FinitePowerLimit) {
        return std::numeric_limits<long double>::infinity();
    }
    static const LargePowersOfTen large;
    return large[static_cast<int>(k)];
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The mantissa digits gathered as acc * 10 + digit in extended precision, each step
// rounded. While acc * 10 + 9 stays below 2^64 every step is exact, so whole-number
// arithmetic gives the same result much faster; past that, the rounded steps take over.
class DigitAccumulator {
public:
    void add(char digit) {
        const auto value = static_cast<unsigned>(digit - '0');
        if (whole_ <= WholeLimit) {
            whole_ = whole_ * 10 + value;
            return;
        }
        if (!rounding_) {
            acc_ = static_cast<long double>(whole_);
            rounding_ = true;
        }
        // Two roundings per digit, not one for the whole integer: this decides the low
        // bits of long digit strings.
        acc_ *= 10.0L;
        acc_ += static_cast<long double>(value);
    }

    long double value() const { return rounding_ ? acc_ : static_cast<long double>(whole_); }

private:
    static constexpr std::uint64_t WholeLimit =
        (std::numeric_limits<std::uint64_t>::max() - 9) / 10;

    std::uint64_t whole_ = 0;
    long double acc_ = 0.0L;
    bool rounding_ = false;
};

[[noreturn]] void throwInvalid(std::string_view text) {
    std::string message = "'";
    message += text;
    message += "' is not a valid floating point value";
    throw EConvertError(message);
}

// The conversion and the narrowing run under an ExtendedPrecision guard of their
// caller's.
long double parse(std::string_view text, std::string_view decimalSeparator) {
    const std::size_t end = text.size();
    std::size_t pos = 0;
    while (pos < end && text[pos] == ' ') {
        ++pos;
    }

    bool negative = false;
    if (pos < end && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }

    DigitAccumulator digits;
    bool hasMantissa = false;
    for (; pos < end && isDigit(text[pos]); ++pos) {
        digits.add(text[pos]);
        hasMantissa = true;
    }

    std::int64_t fractionDigits = 0;
    if (!decimalSeparator.empty() && text.substr(pos).starts_with(decimalSeparator)) {
        pos += decimalSeparator.size();
        hasMantissa = true;
        for (; pos < end && isDigit(text[pos]); ++pos) {
            digits.add(text[pos]);
            ++fractionDigits;
        }
    }
    if (!hasMantissa) {
        throwInvalid(text);
    }

    std::int64_t exponent = 0;
    if (pos < end && (text[pos] == 'e' || text[pos] == 'E')) {
        ++pos;
        bool negativeExponent = false;
        if (pos < end && (text[pos] == '+' || text[pos] == '-')) {
            negativeExponent = text[pos] == '-';
            ++pos;
        }
        for (; pos < end && isDigit(text[pos]) && exponent < ExponentDigitStop; ++pos) {
            exponent = exponent * 10 + (text[pos] - '0');
        }
        if (negativeExponent) {
            exponent = -exponent;
        }
    }

    while (pos < end && text[pos] == ' ') {
        ++pos;
    }
    if (pos != end) {
        throwInvalid(text);
    }

    // Zero stays zero whatever the exponent, even one whose power of ten overflows.
    const long double acc = digits.value();
    if (acc == 0.0L) {
        return negative ? -0.0L : 0.0L;
    }
    const std::int64_t power = exponent - fractionDigits;
    // A divisor past 10^4932 would be infinite and flush a quotient that is still in
    // range to zero, so such a quotient takes two divisions.
    const long double value =
        power >= 0 ? acc * powerOfTen(power)
                   : acc / powerOfTen(std::min<std::int64_t>(-power, FinitePowerLimit)) /
                         powerOfTen(std::max<std::int64_t>(-power - FinitePowerLimit, 0));
    // Too large for extended precision, or so many digits that acc itself overflowed.
    if (!std::isfinite(value)) {
        throwInvalid(text);
    }
    return negative ? -value : value;
}

double narrow(long double value) {
    // Rounded to a double by a store to memory, under the guard of the caller:
    // on i686 a double may otherwise stay in an x87 register at extended
    // precision and be rounded only where the caller stores it, after the
    // guard has given back a control word that rounds another way or traps.
    // A volatile store is neither left out nor moved past the guard's end.
    volatile double stored = static_cast<double>(value);
    const double narrowed = stored;
    // Read from the bits: a floating-point comparison would raise the denormal
    // flag for a denormal result, and trap where the caller unmasked it.
    constexpr std::uint64_t ExponentBits = 0x7ff0000000000000;
    if ((std::bit_cast<std::uint64_t>(narrowed) & ~(std::uint64_t{1} << 63)) == ExponentBits) {
        throw EOverflow("Floating point overflow");
    }
    return narrowed;
}

} // namespace

double ConvertCalibrationValue(std::string_view text, std::string_view decimalSeparator) {
    const ExtendedPrecision extended;
    return narrow(parse(text, decimalSeparator));
}

long double ParseCalibrationValue(std::string_view text, std::string_view decimalSeparator) {
    const ExtendedPrecision extended;
    return parse(text, decimalSeparator);
}

double NarrowToDouble(long double value) {
    const ExtendedPrecision extended;
    return narrow(value);
}

} // namespace tarnwick
