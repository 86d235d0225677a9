#include "ExactNumber.h"

#include <bit>

namespace tarnwick {

namespace {

constexpr int SignificandBits = 53;
// The exponent of a subnormal's last bit: 2^-1074 is the smallest double.
constexpr int LeastExponent = -1074;
constexpr std::uint64_t InfinityBits = 0x7FF0000000000000u;

int bitLength(const ExactInteger& value) {
    return value == 0 ? 0 : static_cast<int>(boost::multiprecision::msb(value)) + 1;
}

ExactInteger scaled(const ExactInteger& value, int shift) {
    return shift >= 0 ? ExactInteger(value << shift) : ExactInteger(value >> -shift);
}

// The bits of the double nearest (floor + f) × 2^-shift, where f lies in
// [0, 1) and is above 0 exactly when `inexact`. The caller keeps at least one
// bit below the double's last one: floor has at least SignificandBits + 1
// bits, or shift is more than -LeastExponent.
std::uint64_t roundedBits(const ExactInteger& floor, bool inexact, int shift) {
    const int length = bitLength(floor);
    int exponent = length - SignificandBits - shift;
    if (exponent < LeastExponent) {
        exponent = LeastExponent;
    }
    const int dropped = exponent + shift;
    ExactInteger significand = floor >> dropped;
    const ExactInteger rest = floor - (significand << dropped);
    const ExactInteger half = ExactInteger(1) << (dropped - 1);
    if (rest > half || (rest == half && (inexact || (significand & 1) != 0))) {
        ++significand;
    }
    // A carry out of the significand moves into the exponent field, and a
    // subnormal that reaches 2^52 becomes the least normal double: one sum.
    const ExactInteger bits =
        (ExactInteger(exponent - LeastExponent) << (SignificandBits - 1)) + significand;
    return bits >= InfinityBits ? InfinityBits : static_cast<std::uint64_t>(bits);
}

// How far to shift a quotient of numbers of `length` bits so that roundedBits
// may take it: two bits below the double's last one at least.
int quotientShift(int numeratorLength, int denominatorLength) {
    return SignificandBits + 2 - (numeratorLength - denominatorLength);
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

std::optional<Exact> parseDecimal(std::string_view text) {
    std::size_t at = 0;
    const bool negative = at < text.size() && text[at] == '-';
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
        ++at;
    }
    ExactInteger digits = 0;
    int digitCount = 0;
    int fractionDigits = 0;
    bool point = false;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (isDigit(c)) {
            if (++digitCount > DecimalDigitLimit) {
                return std::nullopt;
            }
            digits = digits * 10 + (c - '0');
            fractionDigits += point ? 1 : 0;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (digitCount == 0) {
        return std::nullopt;
    }
    long exponent = 0;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        const bool negativeExponent = at < text.size() && text[at] == '-';
        if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
            ++at;
        }
        if (at == text.size()) {
            return std::nullopt;
        }
        for (; at < text.size() && isDigit(text[at]); ++at) {
            exponent = exponent * 10 + (text[at] - '0');
            if (exponent > DecimalExponentLimit) {
                return std::nullopt;
            }
        }
        exponent = negativeExponent ? -exponent : exponent;
    }
    if (at != text.size()) {
        return std::nullopt;
    }
    const long power = exponent - fractionDigits;
    const ExactInteger ten = boost::multiprecision::pow(
        ExactInteger(10), static_cast<unsigned>(power < 0 ? -power : power));
    Exact value = power < 0 ? Exact(digits, ten) : Exact(digits * ten);
    return negative ? Exact(-value) : value;
}

std::optional<Exact> exactOf(double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const auto field = static_cast<int>((bits >> 52) & 0x7FF);
    if (field == 0x7FF) {
        return std::nullopt;
    }
    std::uint64_t significand = bits & ((std::uint64_t(1) << 52) - 1);
    int exponent = LeastExponent;
    if (field != 0) {
        significand |= std::uint64_t(1) << 52;
        exponent += field - 1;
    }
    Exact exact = exponent >= 0 ? Exact(ExactInteger(significand) << exponent)
                                : Exact(ExactInteger(significand), ExactInteger(1) << -exponent);
    return (bits >> 63) != 0 ? Exact(-exact) : exact;
}

std::optional<double> nearestDouble(const Exact& value) {
    if (value == 0) {
        return 0.0;
    }
    const ExactInteger numerator = abs(boost::multiprecision::numerator(value));
    const ExactInteger denominator = boost::multiprecision::denominator(value);
    // Below the normal doubles this shift goes past 2^-1074 by itself.
    const int shift = quotientShift(bitLength(numerator), bitLength(denominator));
    ExactInteger quotient;
    ExactInteger remainder;
    divide_qr(scaled(numerator, shift > 0 ? shift : 0), scaled(denominator, shift < 0 ? -shift : 0),
              quotient, remainder);
    std::uint64_t bits = roundedBits(quotient, remainder != 0, shift);
    if (bits == InfinityBits) {
        return std::nullopt;
    }
    if (value < 0) {
        bits |= std::uint64_t(1) << 63;
    }
    return std::bit_cast<double>(bits);
}

double nearestSquareRoot(const Exact& value) {
    if (value <= 0) {
        return 0.0;
    }
    const ExactInteger numerator = boost::multiprecision::numerator(value);
    const ExactInteger denominator = boost::multiprecision::denominator(value);
    // The root of value × 4^shift, whose integer part has at least
    // SignificandBits + 2 bits, then 2^-shift: the root halves the length.
    const int lengths = bitLength(numerator) - bitLength(denominator);
    const int shift = (2 * (SignificandBits + 2) - lengths + 1) / 2 + 1;
    ExactInteger quotient;
    ExactInteger remainder;
    divide_qr(scaled(numerator, shift > 0 ? 2 * shift : 0),
              scaled(denominator, shift < 0 ? -2 * shift : 0), quotient, remainder);
    const ExactInteger root = sqrt(quotient);
    return std::bit_cast<double>(
        roundedBits(root, remainder != 0 || root * root != quotient, shift));
}

Exact magnitude(const Exact& value) {
    return value < 0 ? Exact(-value) : value;
}

} // namespace tarnwick
