// Entry texts as Update converts them: the first input byte picks the decimal
// separator, the rest is the text.
//
// Checked, not just survived:
//   - the text's syntax is read a second time, independently, and the conversion
//     must accept exactly the texts whose syntax is valid and whose value fits;
//   - an accepted text has the value of the C library's correctly rounded strtold_l
//     in the "C" locale (separator swapped to '.'): bit for bit where the conversion
//     rounds only once, within the bound of its rounded steps elsewhere;
//   - a refused text raises EConvertError quoting the text unchanged;
//   - narrowing gives the nearest double, ties to even, and raises EOverflow exactly
//     when that double would be infinite;
//   - nothing else escapes.
#include "CalibrationValue.h"
#include "ConversionErrors.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <limits>
#include <locale.h>
#include <optional>
#include <string>
#include <string_view>

namespace {

using namespace tarnwick;

// ".", the locale's usual ","; a separator of two UTF-8 bytes (U+066B), matched whole;
// and none at all.
constexpr std::string_view Separators[] = {".", ",", "\u066b", ""};

// One rounding of an extended value: half an ulp of a 64-bit significand.
const long double HalfUlp = std::ldexp(1.0L, -64);

// The conversion reads at most the first 19 significant digits exactly; each further
// digit costs it two roundings (times ten, plus the digit).
constexpr std::size_t ExactDigits = 19;

// An integer of this many digits may already overflow the extended range while it is
// being gathered (the largest extended value is about 1.19e4932).
constexpr std::size_t OverflowingDigits = 4933;

// The text as C source would write it, so that odd bytes show.
std::string escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f && c != '\\') {
            out += c;
        } else {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02x", byte);
            out += code;
        }
    }
    return out;
}

[[noreturn]] void fail(const std::string& what, std::string_view text, std::string_view separator) {
    std::fprintf(stderr, "%s\n  text (%zu bytes): \"%s\"\n  separator: \"%s\"\n", what.c_str(),
                 text.size(), escaped(text).c_str(), escaped(separator).c_str());
    std::abort();
}

std::string show(long double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.21Lg (%La)", value, value);
    return buffer;
}

// What a valid text is made of.
struct PlainForm {
    bool negative = false;
    std::string_view integerDigits;
    bool hasSeparator = false;
    std::string_view fractionDigits;
    bool negativeExponent = false;
    std::string_view exponentDigits;
};

std::string_view takeDigits(std::string_view& rest) {
    const std::size_t n = std::min(rest.find_first_not_of("0123456789"), rest.size());
    const std::string_view digits = rest.substr(0, n);
    rest.remove_prefix(n);
    return digits;
}

std::string_view withoutLeadingZeros(std::string_view digits) {
    digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size()));
    return digits;
}

// Exponent digits are taken until the exponent reaches 500, so all of them are taken
// exactly when the digits before the last one still make less than 500.
bool allExponentDigitsTaken(std::string_view digits) {
    if (digits.size() <= 1) {
        return true;
    }
    const std::string_view head = withoutLeadingZeros(digits.substr(0, digits.size() - 1));
    if (head.size() > 3) {
        return false;
    }
    int value = 0;
    for (const char c : head) {
        value = value * 10 + (c - '0');
    }
    return value < 500;
}

// The syntax, read with trailing spaces cut off first (no separator here is a space).
std::optional<PlainForm> readPlainForm(std::string_view text, std::string_view separator) {
    PlainForm form;
    std::string_view rest = text;
    rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
    rest = rest.substr(0, rest.find_last_not_of(' ') + 1); // npos + 1 == 0
    if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
        form.negative = rest.front() == '-';
        rest.remove_prefix(1);
    }
    form.integerDigits = takeDigits(rest);
    if (!separator.empty() && rest.starts_with(separator)) {
        form.hasSeparator = true;
        rest.remove_prefix(separator.size());
        form.fractionDigits = takeDigits(rest);
    }
    if (form.integerDigits.empty() && !form.hasSeparator) {
        return std::nullopt;
    }
    if (!rest.empty() && (rest.front() == 'e' || rest.front() == 'E')) {
        rest.remove_prefix(1);
        if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
            form.negativeExponent = rest.front() == '-';
            rest.remove_prefix(1);
        }
        form.exponentDigits = takeDigits(rest);
        if (!allExponentDigitsTaken(form.exponentDigits)) {
            return std::nullopt;
        }
    }
    if (!rest.empty()) {
        return std::nullopt;
    }
    return form;
}

std::uint64_t wholeNumber(std::string_view digits) {
    std::uint64_t value = 0;
    for (const char c : digits) {
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

struct Reference {
    long double value;       // correctly rounded; infinite past the extended range
    std::size_t significant; // digits from the first nonzero one on
    bool exact;              // the conversion rounds at most once
    long double bound;       // relative error the conversion may have
};

Reference referenceFor(const PlainForm& form, locale_t cLocale) {
    std::string number = form.negative ? "-" : "";
    number += form.integerDigits.empty() ? "0" : form.integerDigits;
    number += '.';
    number += form.fractionDigits;
    number += form.negativeExponent ? "e-" : "e";
    number += form.exponentDigits.empty() ? "0" : form.exponentDigits;

    Reference reference{};
    reference.value = strtold_l(number.c_str(), nullptr, cLocale);

    std::string digits(form.integerDigits);
    digits += form.fractionDigits;
    const std::string_view significant = withoutLeadingZeros(digits);
    reference.significant = significant.size();

    long exponent = 0;
    for (const char c : form.exponentDigits) {
        exponent = exponent * 10 + (c - '0'); // at most 4999
    }
    const long power = (form.negativeExponent ? -exponent : exponent) -
                       static_cast<long>(form.fractionDigits.size());
    // The gathered integer is below 2^64 and the power of ten is exact, or the integer
    // is a power of two that scales a rounded power of ten exactly: one rounding, so the
    // result must be the correctly rounded one. Zero is zero at any power.
    const bool below64 = significant.size() < 20 ||
                         (significant.size() == 20 && significant <= "18446744073709551615");
    const std::uint64_t integer = below64 ? wholeNumber(significant) : 0;
    reference.exact =
        significant.empty() ||
        (below64 && (std::labs(power) <= 27 || (power > 0 && std::has_single_bit(integer))));

    // Two roundings per digit past the exact ones, one for the power of ten, one for
    // the product or quotient, one more of each when a tiny quotient takes two
    // divisions, one for the reference itself, and one for second-order terms.
    const std::size_t rounded =
        significant.size() > ExactDigits ? significant.size() - ExactDigits : 0;
    reference.bound = static_cast<long double>(2 * rounded + 6) * HalfUlp;
    return reference;
}

void checkValue(long double value, const PlainForm& form, const Reference& reference,
                std::string_view text, std::string_view separator) {
    if (!std::isfinite(value)) {
        fail("accepted with a value that is not finite: " + show(value), text, separator);
    }
    if (std::signbit(value) != form.negative) {
        fail("sign of " + show(value) + " does not follow the text", text, separator);
    }
    if (reference.exact) {
        if (value != reference.value) {
            fail("rounded once, yet " + show(value) + " is not the correctly rounded " +
                     show(reference.value),
                 text, separator);
        }
        return;
    }
    const long double error = std::fabs(value - reference.value);
    const long double allowed = reference.bound * std::fabs(reference.value) +
                                std::numeric_limits<long double>::denorm_min();
    if (!(error <= allowed)) {
        fail(show(value) + " is off the correctly rounded " + show(reference.value) + " by " +
                 show(error) + ", more than " + show(allowed),
             text, separator);
    }
}

// Rounding to a double overflows from 2^1024 - 2^970 on: half an ulp above the
// largest double, where the tie goes to the even 2^1024.
const long double DoubleOverflow = std::ldexp(1.0L, 1024) - std::ldexp(1.0L, 970);

void checkNarrowing(long double value, std::string_view text, std::string_view separator) {
    const bool overflows = std::fabs(value) >= DoubleOverflow;
    double narrowed = 0.0;
    try {
        narrowed = NarrowToDouble(value);
    } catch (const EOverflow& e) {
        if (std::string_view(e.what()) != "Floating point overflow") {
            fail(std::string("EOverflow with the message '") + e.what() + "'", text, separator);
        }
        if (!overflows) {
            fail("EOverflow for " + show(value) + ", which rounds to a finite double", text,
                 separator);
        }
        return;
    }
    if (overflows) {
        fail("no EOverflow for " + show(value), text, separator);
    }
    if (!std::isfinite(narrowed) || std::signbit(narrowed) != std::signbit(value)) {
        fail("narrowed " + show(value) + " to " + show(narrowed), text, separator);
    }
    // Nearest of the doubles around it; on a tie the even one. Near a double these
    // differences are exact in extended precision.
    const long double distance = std::fabs(value - narrowed);
    for (const double neighbour :
         {std::nextafter(narrowed, -INFINITY), std::nextafter(narrowed, INFINITY)}) {
        const long double other = std::fabs(value - static_cast<long double>(neighbour));
        const bool odd = (std::bit_cast<std::uint64_t>(narrowed) & 1) != 0;
        if (distance > other || (distance == other && odd)) {
            fail("narrowed " + show(value) + " to " + show(narrowed) + ", not to " +
                     show(neighbour),
                 text, separator);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
    if (size == 0 || cLocale == locale_t{}) {
        return 0;
    }
    const std::string_view separator = Separators[data[0] % std::size(Separators)];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    const std::optional<PlainForm> form = readPlainForm(text, separator);
    std::optional<Reference> reference;
    if (form) {
        reference = referenceFor(*form, cLocale);
    }

    long double value = 0.0L;
    try {
        value = ParseCalibrationValue(text, separator);
    } catch (const EConvertError& e) {
        // what() ends at the first NUL byte that the text may hold.
        const std::string message = "'" + text + "' is not a valid floating point value";
        if (std::string_view(e.what()) != std::string_view(message).substr(0, message.find('\0'))) {
            fail(std::string("EConvertError with the message '") + e.what() + "'", text, separator);
        }
        if (!form) {
            return 0;
        }
        // Refusing valid syntax is right only when the value leaves the extended
        // range, or the gathered integer itself does.
        const long double magnitude = std::fabs(reference->value);
        const bool atTheTop =
            magnitude >= std::numeric_limits<long double>::max() * (1.0L - reference->bound);
        if (!atTheTop && reference->significant < OverflowingDigits) {
            fail("refused although its value " + show(reference->value) + " fits", text, separator);
        }
        return 0;
    } catch (const std::exception& e) {
        fail(std::string("unexpected exception: ") + e.what(), text, separator);
    } catch (...) {
        fail("unexpected exception of an unknown type", text, separator);
    }

    if (!form) {
        fail("accepted as " + show(value) + " although its syntax is invalid", text, separator);
    }
    if (std::isinf(reference->value)) {
        // Past the extended range; accepting it is right only within the bound below
        // the largest extended value.
        if (std::fabs(value) <
            std::numeric_limits<long double>::max() * (1.0L - reference->bound)) {
            fail("accepted as " + show(value) + " although it overflows", text, separator);
        }
    } else {
        checkValue(value, *form, *reference, text, separator);
    }

    try {
        checkNarrowing(value, text, separator);
    } catch (const std::exception& e) {
        fail(std::string("unexpected exception from narrowing: ") + e.what(), text, separator);
    } catch (...) {
        fail("unexpected exception of an unknown type from narrowing", text, separator);
    }
    return 0;
}
