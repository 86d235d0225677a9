/*
 * Feeds small CSV texts through parseReadingsFile into fitReadings and checks the constants fitted
 * for a range, or the message when it cannot be fitted. The fit takes readings back to raw with
 * the constants in place, then finds the line from raw to reference, so both inputs decide the
 * result. The arithmetic stays exact until the fitted constants are rounded to doubles, which is
 * why the tests can ask for exact bits and fractions instead of a tolerance.
 */
#include "Fit.h"

#include "CalibrationFile.h"

#include <bit>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace tarnwick {
namespace {

// Stricter than == on doubles: bit patterns also tell 0.0 from -0.0.
std::uint64_t bitsOf(double value) {
    return std::bit_cast<std::uint64_t>(value);
}

std::string readingsText(std::int32_t range,
                         const std::vector<std::pair<const char*, const char*>>& points) {
    std::string text = "range,phase,reference,reading\n";
    for (const auto& [reference, reading] : points) {
        text += std::to_string(range) + ",as-found," + reference + "," + reading + "\n";
    }
    return text;
}

// The expected bits were worked out apart from this code, in exact rational
// arithmetic, each constant rounded once.
TEST(Fit, GivesTheCorrectlyRoundedExactSolution) {
    // The picovolt case shows why doubles would not do for the sums: references 1e-12 apart and
    // readings 1.4e-12 apart give a scale of 1/1.4 = 0.714..., but doubles near 1 are about
    // 2.2e-16 apart and would keep only some four digits of those differences.
    const struct {
        const char* name;
        std::vector<std::pair<const char*, const char*>> points;
        Constants inPlace;
        std::uint64_t scale;
        std::uint64_t offset;
        // Empty for two points, since a line goes through both and leaves nothing to estimate a
        // deviation from. Three points exactly on a line do have a deviation, and it is 0.
        std::optional<std::uint64_t> deviation;
    } cases[] = {
        {"two points: the line through them",
         {{"0", "0.002"}, {"10", "10.012"}},
         {1, 0},
         0x3FEFF7D0F16C2E09,
         0xBF605E1D27A3EE9C,
         std::nullopt},
        {"eleven awkward decimals through 1.0025 and -0.004",
         {{"0", "0.0013"},
          {"1", "1.00127"},
          {"2", "2.00311"},
          {"3", "3.0049"},
          {"4", "4.00533"},
          {"5", "5.00718"},
          {"6", "6.0081"},
          {"7", "7.00977"},
          {"8", "8.01102"},
          {"9", "9.01245"},
          {"10", "10.0139"}},
         {1.0025, -0.004},
         0x3FF004DF7E47FA06,
         0xBF72B9465E037FA9,
         0x3F3A8378D76961B7},
        {"a bipolar range through 0.9987 and 0.0011",
         {{"-10", "-9.9871"},
          {"-5", "-4.99402"},
          {"0", "0.00091"},
          {"5", "5.00587"},
          {"10", "10.01093"}},
         {0.9987, 0.0011},
         0x3FEFF602A19B59D3,
         0xBF7978924AA5B0AF,
         0x3F761FE1E1825E6A},
        {"two points a picovolt apart",
         {{"1", "1.0000000000003"}, {"1.000000000001", "1.0000000000017"}},
         {1, 0},
         0x3FE6DB6DB6DB6DB7,
         0x3FD249249249157E,
         std::nullopt},
        {"points on a line: no residual",
         {{"0", "1e-3"}, {"1", "1.001"}, {"2", "2.001"}},
         {1, 0},
         0x3FF0000000000000,
         0xBF50624DD2F1A9FC,
         0x0000000000000000},
        {"exponents, through 2 and 0.5",
         {{"0", "-1.5e-3"}, {"5", "5.0021"}, {"10", "10.0056"}},
         {2, 0.5},
         0x3FFFFA30141448A4,
         0x3FE0093C9BA2909D,
         0x3F05638736826CF1},
    };
    for (const auto& c : cases) {
        const ReadingsFile readings = parseReadingsFile(readingsText(2, c.points), "r.csv");
        const std::vector<RangeFit> fits = fitReadings(readings, {{2, c.inPlace}});
        ASSERT_EQ(fits.size(), 1u) << c.name;
        const RangeFit& fit = fits.front();
        EXPECT_EQ(fit.range, 2);
        EXPECT_EQ(bitsOf(fit.fitted.scale), c.scale) << c.name;
        EXPECT_EQ(bitsOf(fit.fitted.offset), c.offset) << c.name;
        // Must stop the test on a mismatch, as the optional is dereferenced next.
        ASSERT_EQ(fit.residualDeviation.has_value(), c.deviation.has_value()) << c.name;
        if (c.deviation) {
            EXPECT_EQ(bitsOf(*fit.residualDeviation), *c.deviation) << c.name;
        }
        ASSERT_EQ(fit.points.size(), c.points.size());
        // The error before is that of the reading as written, not of its raw value: with 1.0025
        // and -0.004 in place, the first point is off by 0.0013, though its raw value is about
        // 0.0053.
        EXPECT_EQ(fit.points.front().errorBefore,
                  *parseDecimal(c.points.front().second) - *parseDecimal(c.points.front().first))
            << c.name;
    }
}

TEST(Fit, ErrorsAfterAreWhatTheNewConstantsGive) {
    const ReadingsFile readings =
        parseReadingsFile(readingsText(0, {{"0", "0.002"}, {"10", "10.012"}}), "r.csv");
    const RangeFit fit = fitReadings(readings, {{0, {1, 0}}}).front();
    // The exact line goes through both points; the rounded constants miss
    // by less than one part in 2^50 of a volt.
    for (const FittedPoint& point : fit.points) {
        const Exact expected = point.raw * *exactOf(fit.fitted.scale) +
                               *exactOf(fit.fitted.offset) - point.point->reference;
        EXPECT_EQ(point.errorAfter, expected);
        // The scale, just under 1, is rounded by at most 2^-54; times the largest raw value,
        // 10.012, that is about 0.63 of 2^-50, and the rounding of the small offset adds next to
        // nothing.
        EXPECT_LT(magnitude(point.errorAfter), Exact(ExactInteger(1), ExactInteger(1) << 50));
        EXPECT_EQ(fit.exactScale * point.raw + fit.exactOffset, point.point->reference);
    }
    // References 10 V apart over raw values 10.01 V apart give 10/10.01 = 1000/1001; the offset
    // then has to cancel 0.002 times that scale, which is 2/1001.
    EXPECT_EQ(fit.exactScale, Exact(1000, 1001));
    EXPECT_EQ(fit.exactOffset, Exact(-2, 1001));
    EXPECT_EQ(percentOfFullScale(Exact(9, 1000), 1), Exact(9, 100));
}

TEST(Fit, AsLeftPointsAndOtherRangesAreLeftOut) {
    // The as-left point 3,7 would bend the line of range 5 if it were counted. Range 6 has only an
    // as-left point, so it gets neither a fit nor a refusal, although no constants are given for
    // it.
    const ReadingsFile readings = parseReadingsFile("range,phase,reference,reading\n"
                                                    "5,as-found,0,0.01\n"
                                                    "1,as-found,0,0\n"
                                                    "5,as-left,3,7\n"
                                                    "1,as-found,1,1\n"
                                                    "5,as-found,1,1.01\n"
                                                    "6,as-left,1,1\n",
                                                    "r.csv");
    const std::vector<RangeFit> fits = fitReadings(readings, {{1, {1, 0}}, {5, {1, 0}}});
    ASSERT_EQ(fits.size(), 2u);
    EXPECT_EQ(fits[0].range, 1);
    EXPECT_EQ(fits[1].range, 5);
    EXPECT_EQ(fits[1].points.size(), 2u);
    EXPECT_EQ(fits[1].fitted.scale, 1.0);
    EXPECT_EQ(fits[1].fitted.offset, -0.01);
}

TEST(Fit, RefusesARangeItCannotFit) {
    const double infinity = std::numeric_limits<double>::infinity();
    // Readings are alike by value, not by text: 2, 2.0 and 2e0 are one number. The two cases at
    // the limits of a double have scales of 1e300/1e-300 = 1e600, too large, and 1/-2e399 =
    // -5e-400, too small to be told from 0.
    const struct {
        std::string content;
        std::map<std::int32_t, Constants> inPlace;
        std::string message;
    } cases[] = {
        {readingsText(3, {{"1", "1"}}),
         {{3, {1, 0}}},
         "r.csv:2: range 3 has one as-found point; a fit needs two or more"},
        {readingsText(3, {{"1", "2"}, {"3", "2.0"}, {"4", "2e0"}}),
         {{3, {1, 0}}},
         "r.csv:2: the as-found readings of range 3 are all alike: no line goes through them"},
        {readingsText(3, {{"1", "1"}, {"2", "2"}}),
         {{4, {1, 0}}},
         "r.csv:2: no constants in place are known for range 3: the readings cannot be taken "
         "back to raw"},
        {readingsText(3, {{"1", "1"}, {"2", "2"}}),
         {{3, {0, 1}}},
         "r.csv:2: the scale in place for range 3 is 0: its readings cannot be taken back to raw"},
        {readingsText(3, {{"1", "1"}, {"2", "2"}}),
         {{3, {1, infinity}}},
         "r.csv:2: the offset in place for range 3 is not a finite number"},
        {readingsText(3, {{"0", "0"}, {"1e300", "1e-300"}}),
         {{3, {1, 0}}},
         "r.csv:2: the fitted scale of range 3 is beyond a double"},
        {readingsText(3, {{"0", "1e399"}, {"1", "-1e399"}}),
         {{3, {1, 0}}},
         "r.csv:2: the fitted scale of range 3 rounds to 0"},
        {"range,phase,reference,reading\n3,as-left,1,1\n3,as-left,2,2\n",
         {{3, {1, 0}}},
         "r.csv: no as-found readings to fit"},
    };
    for (const auto& c : cases) {
        // Stays in place when nothing is thrown, so a fit that should have been refused fails the
        // comparison with a readable word.
        std::string message = "(fitted)";
        try {
            fitReadings(parseReadingsFile(c.content, "r.csv"), c.inPlace);
        } catch (const CalibrationFileError& error) {
            message = error.what();
        }
        EXPECT_EQ(message, c.message) << c.content;
    }
}

} // namespace
} // namespace tarnwick
