// The calendar a calibration is due by, the references file, the room's
// conditions as texts, and the due list's boundaries, without a device.
#include "References.h"

#include "CalibrationFile.h"
#include "Due.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

using namespace std::chrono;

// Turns a literal into a calendar date for the tests below. A text isoDate does not take throws
// with that text, so a mistyped literal shows up as itself and the empty result is not
// dereferenced.
year_month_day date(std::string_view text) {
    const auto parsed = isoDate(text);
    if (!parsed) {
        throw std::invalid_argument(std::string(text));
    }
    return *parsed;
}

TEST(DueDates, OnlyRealCalendarDatesInTheOneForm) {
    for (const char* good : {"2024-02-29", "2000-02-29", "2027-12-31", "0001-01-01"}) {
        EXPECT_TRUE(isoDate(good)) << good;
        // The round trip also checks the padding: year 1 must come back as 0001, with four digits.
        EXPECT_EQ(isoDateText(date(good)), good);
    }
    // The first six have the right form but name no real day: 1900 divides by 100 and not by 400,
    // so unlike 2000 it has no 29 February. The rest are faults of form. "+027-01-05" and
    // "2027-01-0x" are ten characters long with their dashes in place, so a check of length and
    // dashes alone would let them through.
    for (const char* bad : {"2023-02-29", "1900-02-29", "2027-04-31", "2027-13-01", "2027-00-10",
                            "2027-01-00", "2027-1-05", "27-01-05", "2027/01/05", "2027-01-05 ",
                            "+027-01-05", "2027-01-0x", "2027-01-05T00:00:00Z", ""}) {
        EXPECT_FALSE(isoDate(bad)) << bad;
    }
    EXPECT_EQ(dateOfTime("2027-01-05T23:59:59Z"), date("2027-01-05"));
    // A bare date is not a time, so the date is not simply cut from the first ten characters.
    EXPECT_FALSE(dateOfTime("2027-01-05"));
}

TEST(DueDates, MonthsAreCalendarMonthsClampedToTheMonthsLastDay) {
    // Start, interval and expected due date. Months are added first and the day is clamped
    // afterwards: 2027-08-31 plus 6m is February 2028, a leap year, so 31 becomes 29. Days are
    // counted through: 365d from 2027-01-05 meets no leap day and ends on 2028-01-05, while the
    // same span from 2028-01-05 crosses 29 February and ends a day short, on 2029-01-04.
    const std::vector<std::tuple<const char*, const char*, const char*>> cases = {
        {"2027-01-05", "12m", "2028-01-05"},
        {"2027-01-31", "1m", "2027-02-28"},
        {"2028-01-31", "1m", "2028-02-29"},
        {"2027-03-31", "1m", "2027-04-30"},
        {"2027-08-31", "6m", "2028-02-29"},
        {"2027-12-15", "1m", "2028-01-15"},
        // A year from a leap day lands on the last day of February.
        {"2024-02-29", "12m", "2025-02-28"},
        {"2024-02-29", "48m", "2028-02-29"},
        {"2024-02-28", "12m", "2025-02-28"},
        {"2027-01-05", "120m", "2037-01-05"},
        // Days are days, across a leap day and a year's end.
        {"2024-02-28", "1d", "2024-02-29"},
        {"2024-02-28", "2d", "2024-03-01"},
        {"2027-01-05", "365d", "2028-01-05"},
        {"2028-01-05", "365d", "2029-01-04"},
        {"2027-12-31", "1d", "2028-01-01"},
    };
    for (const auto& [from, span, due] : cases) {
        SCOPED_TRACE(std::string(from) + " + " + span);
        const auto interval = parseInterval(span);
        // Ends the test here, since the next line dereferences the interval.
        ASSERT_TRUE(interval);
        EXPECT_EQ(isoDateText(dueAfter(date(from), *interval)), due);
    }
}

TEST(DueDates, IntervalsAreWholeMonthsOrDaysWithinTenYears) {
    // 120m and 3660d are the upper limits themselves; the list of refused texts below holds 121m
    // and 3661d.
    for (const char* good : {"1m", "6m", "12m", "120m", "1d", "365d", "3660d"}) {
        EXPECT_TRUE(parseInterval(good)) << good;
    }
    for (const char* bad : {"0m", "121m", "3661d", "012m", "12", "m", "12y", "12M", "1.5m", "-6m",
                            "+6m", " 6m", "6m ", "", "99999d"}) {
        EXPECT_FALSE(parseInterval(bad)) << bad;
    }
}

TEST(Conditions, ArePlainDecimalsAndHumidityIsAPercentage) {
    for (const char* good : {"21.5", "-5", "+23", "0", "0.000", "100"}) {
        EXPECT_TRUE(plainDecimal(good)) << good;
    }
    // The C library's strtod would take several of these, such as "1e2", "nan", " 21" and "0x10",
    // so plainDecimal has to be stricter than a number conversion.
    for (const char* bad :
         {"", "21,5", ".5", "5.", "1e2", "nan", "inf", " 21", "21 ", "--1", "0x10", "21.5.1"}) {
        EXPECT_FALSE(plainDecimal(bad)) << bad;
    }
    // Decided on the digits: 100.0000000000000001 is over, however a double
    // would round it.
    for (const char* good : {"0", "-0", "-0.0", "45", "99.99", "100", "100.000", "0045.5", "+7"}) {
        // A minus sign is allowed on zero alone, and neither leading zeros nor zeros after the
        // point count against the limit of 100.
        EXPECT_TRUE(percentText(good)) << good;
    }
    for (const char* bad :
         {"100.0000000000000001", "101", "-0.1", "-1", "1000", "00100.01", "50%", "x"}) {
        EXPECT_FALSE(percentText(bad)) << bad;
    }
}

TEST(References, AGoodFileIsReadAsWritten) {
    const ReferenceList list =
        parseReferences("\xEF\xBB\xBF# standards\r\n"
                        "id,description,certificate,due\r\n"
                        "DMM1,6.5-digit multimeter,CAL-2026-0042,2027-06-30\r\n"
                        "\r\n"
                        "SRC,Calibrator ±10 V,C 77/3,2024-02-29\r\n",
                        "refs.csv");
    ASSERT_EQ(list.references.size(), 2u);
    const Reference* source = list.find("SRC");
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->description, "Calibrator ±10 V");
    EXPECT_EQ(source->certificate, "C 77/3");
    EXPECT_EQ(source->due, "2024-02-29");
    EXPECT_EQ(source->line, 5);
    // Ids are matched with their case.
    EXPECT_EQ(list.find("src"), nullptr);

    std::string unknown;
    // The picked references keep the order in which they were asked for, not that of the file, and
    // the repeated SRC is taken once.
    const auto picked = pickReferences(list, {"SRC", "DMM1", "SRC"}, unknown);
    EXPECT_EQ(unknown, "");
    ASSERT_EQ(picked.size(), 2u);
    EXPECT_EQ(picked[0].id, "SRC");
    EXPECT_EQ(picked[1].id, "DMM1");
    // One unknown id empties the whole result, although DMM1 is known, and the id comes back
    // through the last argument.
    EXPECT_TRUE(pickReferences(list, {"DMM1", "DMM2"}, unknown).empty());
    EXPECT_EQ(unknown, "DMM2");
}

TEST(References, EveryFaultIsNamedWithItsLine) {
    const std::string header = "id,description,certificate,due\n";
    const std::string good = "A,meter,C1,2027-06-30\n";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"id,description,certificate\n" + good,
         "refs.csv:1: the first line must be the header \"id,description,certificate,due\""},
        {header, "refs.csv:1: no references after the header"},
        {header + good + "B,meter,C2\n",
         "refs.csv:3: 3 fields where 4 are expected (id,description,certificate,due)"},
        {header + good + "B,meter, with a comma,C2,2027-06-30\n",
         "refs.csv:3: 5 fields where 4 are expected (id,description,certificate,due)"},
        {header + good + ",meter,C2,2027-06-30\n", "refs.csv:3: the id is empty"},
        {header + good + "B,meter,,2027-06-30\n", "refs.csv:3: the certificate is empty"},
        {header + good + "B,met\ter,C2,2027-06-30\n",
         "refs.csv:3: the description holds a control character"},
        {header + good + "A,other,C2,2027-06-30\n", "refs.csv:3: reference A given twice (first "
                                                    "on line 2)"},
        {header + good + "B;C,meter,C2,2027-06-30\n",
         "refs.csv:3: the id \"B;C\" holds ';', which separates ids in a fleet file"},
        {header + good + "B,meter,C2,2027-02-29\n",
         "refs.csv:3: the due date \"2027-02-29\" is not a date YYYY-MM-DD"},
        {header + good + "B,meter,C2,30.06.2027\n",
         "refs.csv:3: the due date \"30.06.2027\" is not a date YYYY-MM-DD"},
        {header + "\"A\",meter,C1,2027-06-30\n",
         "refs.csv:2: quoted fields are not understood; write the values without quotes"},
    };
    for (const auto& [content, message] : cases) {
        SCOPED_TRACE(message);
        try {
            parseReferences(content, "refs.csv");
            // Reached only if the parser returned instead of throwing.
            ADD_FAILURE() << "taken";
        } catch (const CalibrationFileError& error) {
            EXPECT_EQ(error.message(), message);
        }
    }
}

TEST(References, OneDueTodayMayStillBeUsedOnePastItMayNot) {
    const std::vector<Reference> references = {{"A", "meter", "C1", "2027-01-05", 2},
                                               {"B", "source", "C2", "2027-01-04", 3}};
    // The braces make a temporary list, so the result is compared with nullptr and not kept.
    EXPECT_EQ(firstPastDue({references[0]}, date("2027-01-05")), nullptr);
    const Reference* late = firstPastDue(references, date("2027-01-05"));
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(late->id, "B");
    // Both are past due on this day. A is returned because it comes first in the list, although B
    // was due earlier.
    EXPECT_EQ(firstPastDue(references, date("2027-01-06"))->id, "A");
    EXPECT_EQ(pastDueMessage(*late), "reference B (certificate C2) was due on 2027-01-04; nothing "
                                     "was sent");
}

// The boundaries of the due list on one day: yesterday is overdue, today and
// the last day within are due soon, the day after is in date.
TEST(DueList, EachDeviceByItsLatestWholeWrite) {
    const auto record = [](std::string name, std::string start, std::optional<std::string> due,
                           std::string outcome = "written") {
        DeviceRecord r;
        // The file name has to be built before name and start are moved from in the next lines.
        r.file = name + "-" + start + ".json";
        r.device = std::move(name);
        r.startTime = std::move(start);
        r.command = "write";
        r.outcome = std::move(outcome);
        r.nextDue = std::move(due);
        return r;
    };
    const std::vector<DeviceRecord> records = {
        record("yesterday", "2026-01-04T10:00:00Z", "2027-01-04"),
        record("today", "2026-01-05T10:00:00Z", "2027-01-05"),
        record("last day", "2026-01-12T10:00:00Z", "2027-01-12"),
        record("day after", "2026-01-13T10:00:00Z", "2027-01-13"),
        record("undated", "2026-06-01T10:00:00Z", std::nullopt),
        // A later write that was refused does not replace the calibration,
        // and a later whole write without an interval does.
        record("refused later", "2026-01-01T10:00:00Z", "2027-01-01"),
        record("refused later", "2026-12-01T10:00:00Z", std::nullopt, "refused"),
        record("recalibrated", "2025-01-01T10:00:00Z", "2026-01-01"),
        record("recalibrated", "2026-12-01T10:00:00Z", std::nullopt),
        record("never", "2026-12-01T10:00:00Z", std::nullopt, "connect-failed"),
    };
    // With 5 January as today and 7 days ahead, 12 January is the last day that counts as due
    // soon.
    const DueList list = dueListOf(records, date("2027-01-05"), 7);
    std::vector<std::pair<std::string, std::string>> shown;
    for (const DueDevice& device : list.devices) {
        shown.emplace_back(device.name, dueStatusText(device.status));
    }
    // The order is checked too: overdue devices come first, the earliest due date leading, then
    // due soon, in date, no due date and not calibrated.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"refused later", "overdue"}, {"yesterday", "overdue"},   {"today", "due soon"},
        {"last day", "due soon"},     {"day after", "in date"},   {"recalibrated", "no due date"},
        {"undated", "no due date"},   {"never", "not calibrated"}};
    EXPECT_EQ(shown, expected);
    // The refused write of December is passed over, so the calibration is still that of January.
    EXPECT_EQ(list.devices[0].calibration->startTime, "2026-01-01T10:00:00Z");
    EXPECT_EQ(dueExitCode(list), OverdueExit);
    // Due today is not overdue, even with no days ahead, so the exit code stays 0.
    EXPECT_EQ(dueExitCode(dueListOf({records[1]}, date("2027-01-05"), 0)), 0);
}

} // namespace
} // namespace tarnwick
