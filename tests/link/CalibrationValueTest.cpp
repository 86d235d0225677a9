#include "CalibrationValue.h"

#include "ConversionErrors.h"
#include "FloatingPointState.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <locale.h>
#include <string>
#include <utility>
#include <vector>

namespace tarnwick {
namespace {

enum class Outcome { Value, Invalid, Overflow };

struct Case {
    std::string text;
    std::string separator;
    Outcome outcome;
    double value = 0.0; // only for Outcome::Value
};

Case value(std::string text, double expected, std::string separator = ".") {
    return {std::move(text), std::move(separator), Outcome::Value, expected};
}
Case invalid(std::string text, std::string separator = ".") {
    return {std::move(text), std::move(separator), Outcome::Invalid};
}
// Valid text whose value does not fit a double.
Case overflow(std::string text) {
    return {std::move(text), ".", Outcome::Overflow};
}

std::uint64_t bitsOf(double d) {
    return std::bit_cast<std::uint64_t>(d);
}

// Runs the conversion as Update does: parse, then narrow at once.
void checkCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE("text '" + c.text + "', separator '" + c.separator + "'");
        switch (c.outcome) {
        case Outcome::Value: {
            double got = 0.0;
            try {
                got = NarrowToDouble(ParseCalibrationValue(c.text, c.separator));
            } catch (const std::exception& e) {
                ADD_FAILURE() << "unexpected error: " << e.what();
                continue;
            }
            EXPECT_EQ(bitsOf(got), bitsOf(c.value)) << "got " << got << ", want " << c.value;
            break;
        }
        case Outcome::Invalid:
            try {
                ParseCalibrationValue(c.text, c.separator);
                ADD_FAILURE() << "no EConvertError";
            } catch (const EConvertError& e) {
                EXPECT_EQ(std::string(e.what()),
                          "'" + c.text + "' is not a valid floating point value");
            }
            break;
        case Outcome::Overflow: {
            long double parsed = 0.0L;
            try {
                parsed = ParseCalibrationValue(c.text, c.separator);
            } catch (const EConvertError& e) {
                ADD_FAILURE() << "unexpected error: " << e.what();
                continue;
            }
            try {
                NarrowToDouble(parsed);
                ADD_FAILURE() << "no EOverflow";
            } catch (const EOverflow& e) {
                EXPECT_STREQ(e.what(), "Floating point overflow");
            }
            break;
        }
        }
    }
}

TEST(CalibrationValue, AcceptsNumbersWithTheGivenSeparator) {
    checkCases({
        value("1", 1.0),
        value("0", 0.0),
        value("-0", -0.0),
        value("+7", 7.0),
        value(" 1.5 ", 1.5),
        value("   12.75   ", 12.75),
        value(".5", 0.5),
        value("5.", 5.0),
        value(".", 0.0),
        value("-.", -0.0),
        value(".e5", 0.0),
        value("2.5e-3", 0.0025),
        value("-0.00042", -0.00042),
        value("1.0000123", 1.0000123),
        value("1E+2", 100.0),
        value("007.50", 7.5),
        value("1e", 1.0),
        value("1e+", 1.0),
        value("1E-", 1.0),
        value("1,5", 1.5, ","),
        value(",5", 0.5, ","),
        value(" -2,5e1 ", -25.0, ","),
        // A separator of more than one byte (U+066B) is matched whole.
        value("1\u066b5", 1.5, "\u066b"),
    });
}

TEST(CalibrationValue, RejectsMalformedText) {
    checkCases({
        invalid(""),
        invalid("   "),
        invalid("+"),
        invalid("-"),
        invalid("e5"),
        invalid("+-1"),
        invalid("--1"),
        invalid("\t1.5"),
        invalid("1.5\t"),
        invalid("1,5"),
        invalid("1.5", ","),
        invalid("1 000"),
        invalid("1,000.5"),
        invalid("1..5"),
        invalid("1.5."),
        invalid("0x10"),
        invalid("inf"),
        invalid("NaN"),
        invalid("1e5e5"),
        invalid("1e+-5"),
        invalid("1 e5"),
        invalid("1e 5"),
        invalid("abc "),
        invalid("1\u066b5"),
        invalid("1.5", "\u066b"),
        // Without a separator there is no lone separator to stand for zero.
        invalid("", ""),
        // Only the first byte of the separator.
        invalid("1\xd9"
                "5",
                "\u066b"),
    });
}

TEST(CalibrationValue, HandlesTheLimitsOfBothPrecisions) {
    checkCases({
        value("1e308", 1e308),
        value("1.7976931348623157e308", DBL_MAX),
        value("-1.7976931348623158e308", -DBL_MAX),
        overflow("1.7976931348623159e308"), // past half an ulp above the largest double
        overflow("1e309"),
        value("2.2250738585072014e-308", DBL_MIN),
        value("5e-324", std::bit_cast<double>(std::uint64_t{1})),
        value("-5e-324", std::bit_cast<double>(std::uint64_t{0x8000000000000001})),
        value("1e-400", 0.0),
        value("-1e-400", -0.0),
        // Exponent digits are taken until the exponent reaches 500.
        overflow("1e499"),
        overflow("1e500"),
        overflow("1e0500"),
        value("1e-0500", 0.0),
        invalid("1e5000"),
        invalid("0e5000"),
        invalid("1e-5000"),
        // Zero stays zero even where the power of ten overflows.
        value("0e4999", 0.0),
        value("-0.000e4999", -0.0),
        // Extended overflow is a conversion error, not an overflow.
        overflow("1e4932"),
        overflow("1.18973e4932"),
        invalid("1.19e4932"),
        invalid("1e4933"),
        invalid("-1e4999"),
        // So many digits that the gathered integer overflows.
        invalid(std::string(5000, '9')),
        value("0." + std::string(5000, '0') + "1", 0.0),
    });
}

TEST(CalibrationValue, ErrorMessagesQuoteTheTextUnchanged) {
    try {
        ParseCalibrationValue("abc ", ".");
        FAIL() << "no EConvertError";
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'abc ' is not a valid floating point value");
    }
}

TEST(CalibrationValue, KeepsExtendedPrecisionUntilNarrowed) {
    const long double tenth = ParseCalibrationValue("0.1", ".");
    EXPECT_EQ(tenth, 0.1L);
    EXPECT_NE(tenth, static_cast<long double>(0.1));
    EXPECT_EQ(NarrowToDouble(tenth), 0.1);
    // A quotient rounded once: 9 times a rounded tenth would be one ulp off.
    EXPECT_EQ(ParseCalibrationValue("0.9", "."), 0.9L);

    // Far below the smallest double, yet a nonzero extended denormal.
    const long double tiny = ParseCalibrationValue("1e-4932", ".");
    EXPECT_GT(tiny, 0.0L);
    EXPECT_LT(tiny, LDBL_MIN);
}

TEST(CalibrationValue, ComputesInExtendedPrecisionWhateverTheThreadWasLeftAt) {
    // A library loaded into the program may leave the x87 unit at double
    // precision and rounding up; the conversion must not inherit either.
    const std::uint16_t callers = FloatingPointState::x87ControlWord();
    const std::uint16_t doubleUpward = static_cast<std::uint16_t>((callers & ~0x0F00u) | 0x0A00u);
    FloatingPointState::setX87ControlWord(doubleUpward);
    const long double tenth = ParseCalibrationValue("0.1", ".");
    const long double third = ParseCalibrationValue("1e-3", ".");
    const std::uint16_t after = FloatingPointState::x87ControlWord();
    FloatingPointState::setX87ControlWord(callers);

    EXPECT_EQ(tenth, 0.1L);
    EXPECT_EQ(third, 1e-3L);
    // What the caller had set is given back.
    EXPECT_EQ(after, doubleUpward);
}

// Control words that a device library may leave the x87 unit at when the program
// converts an entry.
struct CallerUnit {
    const char* name;
    std::uint16_t controlWord;
};
constexpr CallerUnit CallerUnits[] = {
    {"rounding toward zero", 0x0F7F},
    {"overflow, zero divide and invalid operation unmasked", 0x1332},
    {"53-bit precision", 0x027F},
    {"as a program starts", 0x037F},
};

// One conversion as its caller sees it: the bits or the error, and the unit
// afterwards.
struct Converted {
    std::uint64_t bits = 0;
    std::string error;
    // As the unit holds it (a reserved bit reads as set), and after the conversion.
    std::uint16_t callersControlWord = 0;
    std::uint16_t controlWord = 0;
    std::uint16_t statusWord = 0;
    std::uint32_t sseFlags = 0;
};

using Converter = double (*)(const std::string&);

double convertInOneStep(const std::string& text) {
    return ConvertCalibrationValue(text, ".");
}
double parseThenNarrow(const std::string& text) {
    return NarrowToDouble(ParseCalibrationValue(text, "."));
}

// Converts with the caller's unit at `controlWord`, no flag raised; the test's
// own unit is back before anything is checked.
Converted convertUnder(std::uint16_t controlWord, Converter convert, const std::string& text) {
    const FloatingPointState tests = FloatingPointState::current();
    FloatingPointState::clearX87Exceptions();
#ifdef __SSE__
    FloatingPointState::setMxcsr(tests.sseControl() & ~FloatingPointState::SseExceptionFlags);
#endif
    FloatingPointState::setX87ControlWord(controlWord);
    Converted converted;
    converted.callersControlWord = FloatingPointState::x87ControlWord();
    try {
        converted.bits = bitsOf(convert(text));
    } catch (const EConvertError& e) {
        converted.error = std::string("EConvertError: ") + e.what();
    } catch (const EOverflow& e) {
        converted.error = std::string("EOverflow: ") + e.what();
    }
    converted.controlWord = FloatingPointState::x87ControlWord();
    converted.statusWord = FloatingPointState::x87StatusWord();
#ifdef __SSE__
    converted.sseFlags = FloatingPointState::mxcsr() & FloatingPointState::SseExceptionFlags;
#endif
    tests.restore();
    return converted;
}

TEST(CalibrationValue, ConvertsAlikeWhateverTheCallersUnitAndGivesItBack) {
    struct Expected {
        std::string text;
        std::uint64_t bits;
        std::string error;
    };
    // In this order: each entry after an error is converted as the next one of an Update.
    const std::vector<Expected> entries = {
        // Rounded up to nearest; toward zero would end in ...9999.
        {"0.1", 0x3fb999999999999a, ""},
        {"-0.1", 0xbfb999999999999a, ""},
        {"1e309", 0, "EOverflow: Floating point overflow"},
        // Nearest overflows; toward zero would give the largest double.
        {"1.7976931348623159e308", 0, "EOverflow: Floating point overflow"},
        {"2.5", 0x4004000000000000, ""},
        // Past the extended range: an invalid text.
        {"9e4932", 0, "EConvertError: '9e4932' is not a valid floating point value"},
        {"2.5", 0x4004000000000000, ""},
        // Just above half the smallest denormal: up to it, or to zero toward zero.
        {"2.4703282292062328e-324", 0x0000000000000001, ""},
        {"-2.2250738585072011e-308", 0x800fffffffffffff, ""},
        {"1e-400", 0x0000000000000000, ""},
        {"0.1", 0x3fb999999999999a, ""},
    };
    const std::pair<const char*, Converter> converters[] = {
        {"ConvertCalibrationValue", convertInOneStep},
        {"ParseCalibrationValue, then NarrowToDouble", parseThenNarrow},
    };
    for (const CallerUnit& unit : CallerUnits) {
        for (const auto& [converterName, convert] : converters) {
            for (const Expected& entry : entries) {
                SCOPED_TRACE(std::string(unit.name) + ", " + converterName + ", '" + entry.text +
                             "'");
                const Converted got = convertUnder(unit.controlWord, convert, entry.text);
                EXPECT_EQ(got.error, entry.error);
                if (entry.error.empty()) {
                    EXPECT_EQ(got.bits, entry.bits) << std::hex << got.bits;
                }
                EXPECT_EQ(got.controlWord, got.callersControlWord) << std::hex << got.controlWord;
                // Nothing pending: no flag raised that the caller's word unmasks, no
                // stack fault, no error summary.
                EXPECT_EQ(got.statusWord & ~got.callersControlWord & 0x003F, 0)
                    << std::hex << got.statusWord;
                EXPECT_EQ(got.statusWord & 0x00C0, 0) << std::hex << got.statusWord;
                EXPECT_EQ(got.sseFlags, 0u) << std::hex << got.sseFlags;
            }
        }
    }
}

TEST(CalibrationValue, RoundsTheGatheredIntegerAtEveryDigit) {
    // 10^20 + 4 is a tie between neighbours 8 apart and goes to the even 10^20; the
    // final 9 is then lost against a spacing of 64. The exact integer 10^21 + 49 would
    // round up to 10^21 + 64.
    const long double gathered = ParseCalibrationValue("1000000000000000000049", ".");
    EXPECT_EQ(gathered, 1e21L);
    EXPECT_NE(gathered, 1000000000000000000064.0L);

    // Just past 2^64: 2^64 + 3 lies halfway between neighbours 2 apart.
    EXPECT_EQ(ParseCalibrationValue("18446744073709551615", "."), 18446744073709551615.0L);
    EXPECT_EQ(ParseCalibrationValue("18446744073709551619", "."), 18446744073709551620.0L);
}

TEST(CalibrationValue, PowersOfTenAreRoundedOnce) {
    // Reference: the C library's correctly rounded reading, in the fixed "C" locale.
#ifdef _WIN32
    // MinGW's own strtold; a test program stays in the "C" locale it starts in.
    const auto correctlyRounded = [](const std::string& text) {
        return std::strtold(text.c_str(), nullptr);
    };
#else
    const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
    ASSERT_NE(cLocale, locale_t{});
    const auto correctlyRounded = [cLocale](const std::string& text) {
        return strtold_l(text.c_str(), nullptr, cLocale);
    };
#endif
    for (int k = 0; k <= 4932; ++k) {
        const std::string text = "1e" + std::to_string(k);
        const long double expected = correctlyRounded(text);
        const long double got = ParseCalibrationValue(text, ".");
        if (got != expected) {
            ADD_FAILURE() << text << " read as " << got << ", correctly rounded " << expected;
            break;
        }
    }
#ifndef _WIN32
    freelocale(cLocale);
#endif
}

TEST(CalibrationValue, NarrowsToNearestDoubleTiesToEven) {
    // Halfway between 1 and the next double goes down to the even 1; halfway above
    // that next double goes up to the even one beyond it.
    EXPECT_EQ(NarrowToDouble(1.0L + std::ldexp(1.0L, -53)), 1.0);
    EXPECT_EQ(NarrowToDouble(1.0L + 3 * std::ldexp(1.0L, -53)), 1.0 + std::ldexp(1.0, -51));
    EXPECT_EQ(NarrowToDouble(1.0L + std::ldexp(1.0L, -53) + std::ldexp(1.0L, -63)),
              1.0 + std::ldexp(1.0, -52));
    EXPECT_EQ(bitsOf(NarrowToDouble(-LDBL_MIN)), bitsOf(-0.0));
    EXPECT_THROW(NarrowToDouble(LDBL_MAX), EOverflow);
}

} // namespace
} // namespace tarnwick
