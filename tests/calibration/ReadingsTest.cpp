/*
 * Checks the two input files, readings and tolerances, and the pass or fail decision made from
 * them. The parsers must keep numbers as exact fractions and remember the line each point or range
 * came from, because decisions are made right at a limit and refusals name file and line. The
 * decision tests skip the files and build a Tolerance directly, then try readings just inside, on
 * and just outside its limits. The range tables are held against each other first, as full scale
 * enters the tolerance.
 */
#include "Readings.h"

#include "CalibrationFile.h"
#include "RangeTable.h"

#include <gtest/gtest.h>
#include <string>

namespace tarnwick {
namespace {

// Three sources must agree for a range code: its limits, its span and its label. A lower limit
// below zero makes a range bipolar, and then it must mirror the upper one: a span of 10 goes with
// "±10 V" and -10 to 10, or with "0-10 V" and 0 to 10.
TEST(RangeLimits, AgreeWithTheLabels) {
    for (std::int32_t range = 0; range < RangeCount; ++range) {
        const RangeLimits limits = RangeLimitTable[static_cast<std::size_t>(range)];
        const std::int32_t span = fullScaleVolts(range);
        const std::string label(RangeNames[static_cast<std::size_t>(range)]);
        const bool bipolar = limits.lower < 0;
        EXPECT_EQ(label, (bipolar ? "\u00b1" : "0-") + std::to_string(span) + " V") << range;
        EXPECT_EQ(limits.upper, span) << range;
        EXPECT_EQ(limits.lower, bipolar ? -span : 0) << range;
    }
    // The loop only compares the tables with each other; these two values tie them to real volts.
    EXPECT_EQ(fullScaleVolts(0), 10);
    EXPECT_EQ(fullScaleVolts(1), 10);
}

// Gives the message of the refusal, or "(taken)" when the parser accepts the content, so a fault
// that slips through shows up as a plain text difference.
std::string refusal(const std::string& content, bool tolerances) {
    try {
        if (tolerances) {
            parseToleranceFile(content, "t.csv");
        } else {
            parseReadingsFile(content, "r.csv");
        }
    } catch (const CalibrationFileError& error) {
        return error.what();
    }
    return "(taken)";
}

TEST(ReadingsFile, TakesPointsAsWrittenWithTheCalibrationFilesForm) {
    const ReadingsFile file = parseReadingsFile("\xEF\xBB\xBF# bench 4\r\n"
                                                "range,phase,reference,reading\r\n"
                                                "\r\n"
                                                "0,as-found,5,5.009\r\n"
                                                "# after\n"
                                                "7,as-left,-1,-1.5e-3\n"
                                                "0,as-found,0,0.001\n",
                                                "r.csv");
    ASSERT_EQ(file.points.size(), 3u);
    EXPECT_EQ(file.points[0].range, 0);
    EXPECT_EQ(file.points[0].phase, Phase::AsFound);
    // Equal only because the decimal is read as a fraction; the double nearest to 5.009 is not
    // 5009/1000.
    EXPECT_EQ(file.points[0].reading, Exact(5009, 1000));
    EXPECT_EQ(file.points[0].readingText, "5.009");
    EXPECT_EQ(file.points[0].line, 4);
    EXPECT_EQ(file.points[1].phase, Phase::AsLeft);
    EXPECT_EQ(file.points[1].reference, Exact(-1));
    EXPECT_EQ(file.points[1].reading, Exact(-3, 2000));
    EXPECT_EQ(file.points[1].line, 6);
    EXPECT_EQ(file.points[2].line, 7);
}

TEST(ToleranceFile, TakesEachRangeOnceInRangeOrder) {
    const ToleranceFile file =
        parseToleranceFile("range,ofReading,ofFullScale,absolute,uncertainty,rule\n"
                           "3,0.05,0.02,0.0001,0.0002,guard-band\n"
                           "0,0.1,0.04,0,0,simple\n",
                           "t.csv");
    ASSERT_EQ(file.ranges.size(), 2u);
    EXPECT_EQ(file.ranges[0].range, 0);
    EXPECT_EQ(file.ranges[1].range, 3);
    EXPECT_EQ(file.ranges[1].rule, DecisionRule::GuardBand);
    EXPECT_EQ(file.ranges[1].absolute, Exact(1, 10000));
    EXPECT_EQ(file.find(3)->line, 2);
    EXPECT_EQ(file.find(5), nullptr);
}

TEST(InputFiles, EveryFaultIsRefusedWithItsFileAndLine) {
    const std::string readings = "range,phase,reference,reading\n";
    const std::string tolerances = "range,ofReading,ofFullScale,absolute,uncertainty,rule\n";
    // A decimal comma splits a number in two, so 5,009 shows up as a fifth field, and the message
    // on the field count therefore names the separator. Spaces are not trimmed: "5 " is refused.
    // 1e999 has the form of a number but is refused all the same.
    const struct {
        bool tolerances;
        std::string content;
        std::string message;
    } cases[] = {
        {false, "",
         "r.csv: no header \"range,phase,reference,reading\" and no readings: the file is empty"},
        {false, "range,scale,offset\n0,1,0\n",
         "r.csv:1: the first line must be the header \"range,phase,reference,reading\""},
        {false, readings, "r.csv:1: no readings after the header"},
        {false, readings + "0,as-found,5\n",
         "r.csv:2: 3 fields where 4 are expected (range,phase,reference,reading); the decimal "
         "separator is '.'"},
        {false, readings + "8,as-found,5,5\n",
         "r.csv:2: unknown range \"8\"; range codes are 0 to 7"},
        {false, readings + "0,found,5,5\n",
         "r.csv:2: unknown phase \"found\"; the phases are \"as-found\" or \"as-left\""},
        {false, readings + "0,as-found,5 ,5\n",
         "r.csv:2: reference \"5 \" is not a decimal number"},
        {false, readings + "# c\n0,as-found,5,5,009\n",
         "r.csv:3: 5 fields where 4 are expected (range,phase,reference,reading); the decimal "
         "separator is '.'"},
        {false, readings + "0,as-found,5,\"5\"\n",
         "r.csv:2: quoted fields are not understood; write the values without quotes"},
        {false, readings + "0,as-found,5,1e999\n",
         "r.csv:2: reading \"1e999\" is not a decimal number"},
        {true, tolerances + "0,0.1,0.04,0,0,strict\n",
         "t.csv:2: unknown rule \"strict\"; the rules are \"simple\" or \"guard-band\""},
        {true, tolerances + "0,0.1,0.04,0,0,simple\n0,0.1,0.04,0,0,simple\n",
         "t.csv:3: range 0 given twice (first on line 2)"},
        {true, tolerances + "0,-0.1,0.04,0,0,simple\n",
         "t.csv:2: ofReading \"-0.1\" is below zero"},
        {true, tolerances + "0,0.1,x,0,0,simple\n",
         "t.csv:2: ofFullScale \"x\" is not a decimal number"},
        {true, tolerances + "0,0.1,0.04,0,0\n",
         "t.csv:2: 5 fields where 6 are expected "
         "(range,ofReading,ofFullScale,absolute,uncertainty,rule); the decimal separator is '.'"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(refusal(c.content, c.tolerances), c.message) << c.content;
    }
}

// ofReading and ofFullScale are percentages, not fractions. The uncertainty must be a valid
// decimal, as the result of parseDecimal is dereferenced unchecked.
Tolerance tolerance(std::int32_t range, DecisionRule rule, const char* uncertainty) {
    Tolerance t;
    t.range = range;
    t.ofReading = *parseDecimal("0.1");
    t.ofFullScale = *parseDecimal("0.04");
    t.absolute = 0;
    t.uncertainty = *parseDecimal(uncertainty);
    t.rule = rule;
    return t;
}

// ±(0.1 % of reading + 0.04 % of full scale) at 5 V on a 10 V range: T = 9 mV
// exactly; with U = 1 mV the guard band is 8 mV to 10 mV.
TEST(Decision, IsMadeOnTheNumbersAsWritten) {
    // A value on a limit gets the better decision: under the guard band an error of 8 mV passes, 9
    // mV is still a conditional pass and 10 mV a conditional fail. The share "of reading" is taken
    // from the reference: 0.1 % of the reading 5.009 would lift the limit to 9.009 mV and let
    // 5.0090000000001 pass.
    const struct {
        std::int32_t range;
        DecisionRule rule;
        const char* reference;
        const char* reading;
        Decision decision;
    } cases[] = {
        {0, DecisionRule::Simple, "5", "5.009", Decision::Pass},
        {0, DecisionRule::Simple, "5", "4.991", Decision::Pass},
        {0, DecisionRule::Simple, "5", "5.0090000000001", Decision::Fail},
        {0, DecisionRule::Simple, "5", "4.9909999999999", Decision::Fail},
        {0, DecisionRule::Simple, "5", "5.0089999999999", Decision::Pass},
        {0, DecisionRule::Simple, "5", "5", Decision::Pass},
        {1, DecisionRule::Simple, "-5", "-5.009", Decision::Pass},
        {1, DecisionRule::Simple, "-5", "-5.0090000000001", Decision::Fail},
        {0, DecisionRule::GuardBand, "5", "5.008", Decision::Pass},
        {0, DecisionRule::GuardBand, "5", "5.0080000000001", Decision::ConditionalPass},
        {0, DecisionRule::GuardBand, "5", "5.009", Decision::ConditionalPass},
        {0, DecisionRule::GuardBand, "5", "4.991", Decision::ConditionalPass},
        {0, DecisionRule::GuardBand, "5", "5.0090000000001", Decision::ConditionalFail},
        {0, DecisionRule::GuardBand, "5", "5.010", Decision::ConditionalFail},
        {0, DecisionRule::GuardBand, "5", "4.990", Decision::ConditionalFail},
        {0, DecisionRule::GuardBand, "5", "5.0100000000001", Decision::Fail},
        {0, DecisionRule::GuardBand, "5", "4.9899999999999", Decision::Fail},
        // A 1 V range: 0.04 % of 1 V, 0.4 mV, plus 0.1 % of 1 V.
        {6, DecisionRule::Simple, "1", "1.0014", Decision::Pass},
        {6, DecisionRule::Simple, "1", "1.00140000001", Decision::Fail},
    };
    for (const auto& c : cases) {
        // The simple rule gets the 1 mV uncertainty too, and its limit stays at 9 mV: it must
        // ignore it.
        const Tolerance t = tolerance(c.range, c.rule, "0.001");
        // Compared as words, so a failure prints the decisions by name.
        EXPECT_EQ(decisionWord(decide(t, *parseDecimal(c.reference), *parseDecimal(c.reading))),
                  decisionWord(c.decision))
            << ruleWord(c.rule) << " " << c.reference << " " << c.reading;
    }
    EXPECT_EQ(toleranceLimit(tolerance(0, DecisionRule::Simple, "0"), Exact(5)), Exact(9, 1000));
}

TEST(Decision, TheWorstPointDecidesTheRange) {
    // Pass is the mildest decision, so it is the neutral start for worse. The conditional pass
    // that comes after the conditional fail must not soften the result.
    Decision range = Decision::Pass;
    for (const Decision point : {Decision::ConditionalPass, Decision::Pass,
                                 Decision::ConditionalFail, Decision::ConditionalPass}) {
        range = worse(range, point);
    }
    EXPECT_EQ(range, Decision::ConditionalFail);
    EXPECT_EQ(worse(range, Decision::Fail), Decision::Fail);
}

} // namespace
} // namespace tarnwick
