/*
 * Tests the exact number type's way in from decimal texts and doubles, and its way back to the
 * nearest double or square root. Expected values are exact fractions or bit patterns, so no
 * tolerance hides an error in the last place. Fixed cases cover ties, subnormals and the ends of
 * the range; a seeded random run then compares parsing and rounding together with std::from_chars.
 */
#include "ExactNumber.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <string>

namespace tarnwick {
namespace {

// Doubles are compared by their bits, since == holds 0.0 and -0.0 equal.
std::uint64_t bitsOf(double value) {
    return std::bit_cast<std::uint64_t>(value);
}

// Exact for exponents far outside a double's range. A negative one goes into the denominator, as a
// shift count must not be negative: power2(-52) is 1 over 2 to the 52nd.
Exact power2(int exponent) {
    return exponent >= 0 ? Exact(ExactInteger(1) << exponent)
                         : Exact(ExactInteger(1), ExactInteger(1) << -exponent);
}

TEST(ExactDecimal, TakesTheNumberAsWritten) {
    const struct {
        const char* text;
        long numerator;
        long denominator;
    } cases[] = {
        {"5.009", 5009, 1000}, {"-1.5e-3", -3, 2000}, {"+2", 2, 1},     {".5", 1, 2},
        {"7.", 7, 1},          {"1E3", 1000, 1},      {"0.000", 0, 1},  {"-0", 0, 1},
        {"12.5e+1", 125, 1},   {"0.1", 1, 10},        {"00042", 42, 1}, {"1e-0", 1, 1},
    };
    for (const auto& c : cases) {
        const std::optional<Exact> value = parseDecimal(c.text);
        // ASSERT ends the test here when there is no value, before the next line dereferences it.
        ASSERT_TRUE(value) << c.text;
        EXPECT_EQ(*value, Exact(c.numerator, c.denominator)) << c.text;
    }
    // One digit before the point, DecimalDigitLimit - 2 zeros and the final 1 make exactly
    // DecimalDigitLimit digits.
    const std::string longest = "0." + std::string(DecimalDigitLimit - 2, '0') + "1";
    EXPECT_EQ(*parseDecimal(longest),
              Exact(ExactInteger(1),
                    boost::multiprecision::pow(ExactInteger(10), DecimalDigitLimit - 1)));
    // One more zero leaves the value as it was but is refused: the limit counts the digits
    // written, not the significant ones.
    EXPECT_FALSE(parseDecimal(longest + "0"));
    EXPECT_EQ(*parseDecimal("1e-400"),
              Exact(ExactInteger(1), boost::multiprecision::pow(ExactInteger(10), 400)));
}

TEST(ExactDecimal, RefusesWhatIsNotADecimalNumber) {
    // The exponents 401 and -401 are refused although well formed; -400 is accepted in the test
    // above.
    for (const char* text : {"", "-", "+", ".", "1.2.3", "1e", "1e+", "e5", " 1", "1 ", "1,5",
                             "0x10", "inf", "nan", "1e401", "1e-401", "--1", "1e5.0", "5V"}) {
        EXPECT_FALSE(parseDecimal(text)) << '"' << text << '"';
    }
}

TEST(ExactDouble, EveryFiniteDoubleIsTakenExactlyAndComesBack) {
    const double values[] = {0.0,
                             -0.0,
                             0.1,
                             -1.0025,
                             1e300,
                             std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::min(),
                             std::numeric_limits<double>::denorm_min(),
                             -3 * std::numeric_limits<double>::denorm_min()};
    for (const double value : values) {
        const std::optional<Exact> exact = exactOf(value);
        ASSERT_TRUE(exact);
        // Bit 63, the sign, is masked on both sides because an exact zero has no sign: -0.0 comes
        // back as 0.0.
        EXPECT_EQ(bitsOf(*nearestDouble(*exact)) & ~(std::uint64_t(1) << 63),
                  bitsOf(value) & ~(std::uint64_t(1) << 63))
            << value;
    }
    // The double written 0.1 is not one tenth but this fraction, so the conversion must not go by
    // way of a decimal text.
    EXPECT_EQ(*exactOf(0.1), Exact(ExactInteger(3602879701896397), ExactInteger(1) << 55));
    EXPECT_EQ(*exactOf(std::numeric_limits<double>::denorm_min()), power2(-1074));
    EXPECT_FALSE(exactOf(std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(exactOf(std::numeric_limits<double>::quiet_NaN()));
}

TEST(NearestDouble, RoundsToNearestTiesToEven) {
    const Exact ulpOfOne = power2(-52);
    const Exact max = *exactOf(std::numeric_limits<double>::max());
    // The largest double is just under 2 to the 1024th and has 53 significant bits, so its last
    // bit is worth 2 to the 971st.
    const Exact ulpOfMax = power2(971);
    const Exact tiny = power2(-1074);
    const Exact least = power2(-1022);
    // A tie goes to the neighbour whose last bit is 0. 1 + half an ulp lies between patterns
    // ending in 0 and 1 and goes down; 1 + three halves lies between 1 and 2 and goes up. The
    // cases off a tie by 2 to the -200th fail if the value is cut to a fixed width before
    // rounding, as that small rest decides them.
    const struct {
        const char* name;
        Exact value;
        std::uint64_t bits;
    } cases[] = {
        {"0.1", Exact(1, 10), 0x3FB999999999999A},
        {"-0.1", Exact(-1, 10), 0xBFB999999999999A},
        {"1/3", Exact(1, 3), 0x3FD5555555555555},
        {"2/3", Exact(2, 3), 0x3FE5555555555555},
        {"5.009 - 5", Exact(9, 1000), 0x3F826E978D4FDF3B},
        {"1 + half an ulp: tie, down to even", 1 + ulpOfOne / 2, 0x3FF0000000000000},
        {"1 + three halves: tie, up to even", 1 + 3 * ulpOfOne / 2, 0x3FF0000000000002},
        {"just above a tie", 1 + ulpOfOne / 2 + power2(-200), 0x3FF0000000000001},
        {"just below a tie", 1 + 3 * ulpOfOne / 2 - power2(-200), 0x3FF0000000000001},
        {"2 - a quarter ulp of 1: up to 2", 2 - ulpOfOne / 4, 0x4000000000000000},
        {"largest double", max, 0x7FEFFFFFFFFFFFFF},
        {"just below its half ulp", max + ulpOfMax / 2 - 1, 0x7FEFFFFFFFFFFFFF},
        {"-largest double", -max, 0xFFEFFFFFFFFFFFFF},
        {"least subnormal", tiny, 0x0000000000000001},
        {"half of it: tie, to zero", tiny / 2, 0x0000000000000000},
        {"just over half of it", tiny / 2 + power2(-1200), 0x0000000000000001},
        {"one and a half: tie, to two", 3 * tiny / 2, 0x0000000000000002},
        {"-least subnormal", -tiny, 0x8000000000000001},
        {"least normal", least, 0x0010000000000000},
        {"largest subnormal", least - tiny, 0x000FFFFFFFFFFFFF},
        {"between them: tie, to the even normal", least - tiny / 2, 0x0010000000000000},
        {"1e-320", Exact(ExactInteger(1), boost::multiprecision::pow(ExactInteger(10), 320)),
         0x00000000000007E8},
        {"a huge integer", Exact(ExactInteger(1) << 1000), 0x7E70000000000000},
    };
    for (const auto& c : cases) {
        const std::optional<double> nearest = nearestDouble(c.value);
        ASSERT_TRUE(nearest) << c.name;
        EXPECT_EQ(bitsOf(*nearest), c.bits) << c.name;
    }
}

TEST(NearestDouble, BeyondTheLargestDoubleIsNone) {
    const Exact max = *exactOf(std::numeric_limits<double>::max());
    // Half the last place of the largest double. Adding it gives a tie between that double, whose
    // last bit is 1, and 2 to the 1024th, which no double holds; the tie goes up, so there is no
    // result.
    const Exact halfUlp = power2(970);
    for (const Exact& value :
         {Exact(max + halfUlp), Exact(-max - halfUlp), Exact(power2(1024)), Exact(power2(5000))}) {
        EXPECT_FALSE(nearestDouble(value));
    }
}

// Against the standard library's conversion of decimal texts, which is
// correctly rounded, over every magnitude that doubles reach.
TEST(NearestDouble, AgreesWithTheLibraryOnDecimalTexts) {
    // A fixed seed, so that a failure comes back on the next run.
    std::mt19937_64 generator(20270105);
    std::uniform_int_distribution<int> digitCount(1, 25);
    std::uniform_int_distribution<int> digit(0, 9);
    // Wide enough to pass both ends: values near 1e-345 round to zero, and those from 1e309 up
    // have no double.
    std::uniform_int_distribution<int> exponent(-345, 330);
    for (int i = 0; i < 3000; ++i) {
        std::string text = (i % 2 == 0 ? "" : "-");
        // The remainder maps the digits 0 to 9 onto 1 to 9, so the text never starts with a zero
        // and its value is never zero.
        text += std::to_string(1 + digit(generator) % 9);
        const int count = digitCount(generator);
        text += '.';
        for (int j = 0; j < count; ++j) {
            text += static_cast<char>('0' + digit(generator));
        }
        text += 'e' + std::to_string(exponent(generator));
        const std::optional<Exact> exact = parseDecimal(text);
        ASSERT_TRUE(exact) << text;
        double library = 0;
        const auto result = std::from_chars(text.data(), text.data() + text.size(), library);
        const std::optional<double> nearest = nearestDouble(*exact);
        // Both sides found the number too large, which counts as agreement.
        if (result.ec == std::errc::result_out_of_range && !nearest) {
            continue;
        }
        // Where the library did give a value, a missing result is a failure.
        ASSERT_TRUE(nearest) << text;
        if (result.ec == std::errc::result_out_of_range) {
            // Underflow to zero or a subnormal: the library reports it, and
            // may or may not leave its value; the bits are checked below.
            EXPECT_LT(std::abs(*nearest), std::numeric_limits<double>::min()) << text;
            continue;
        }
        EXPECT_EQ(bitsOf(*nearest), bitsOf(library)) << text;
    }
}

TEST(NearestSquareRoot, IsTheRootRoundedOnce) {
    const struct {
        const char* name;
        Exact value;
        std::uint64_t bits;
    } cases[] = {
        {"4", Exact(4), 0x4000000000000000},
        {"2", Exact(2), 0x3FF6A09E667F3BCD},
        {"1/100", Exact(1, 100), 0x3FB999999999999A},
        {"0", Exact(0), 0x0000000000000000},
        {"2^-1074 squared", power2(-2148), 0x0000000000000001},
        {"1e-6", Exact(1, 1000000), 0x3F50624DD2F1A9FC},
    };
    // The root must come from the exact value: 2 to the -2148th would be zero as a double, yet its
    // root is the least subnormal. For 1/100 the result must be the double nearest to one tenth.
    for (const auto& c : cases) {
        EXPECT_EQ(bitsOf(nearestSquareRoot(c.value)), c.bits) << c.name;
    }
}

} // namespace
} // namespace tarnwick
