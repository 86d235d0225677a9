// The report's own texts, without running the program: the numbers' shortest
// texts, JSON strings that read back as what was escaped, the timestamps, the
// table for people, and a device record that the record reader reads back.
#include "CalibrationValue.h"
#include "ConversionErrors.h"
#include "Outcomes.h"
#include "QuorvixCodes.h"
#include "RangeTable.h"
#include "ReadJson.h"
#include "RecordReader.h"
#include "ReportFixture.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace tarnwick {
namespace {

std::uint64_t bitsOf(double value) {
    return std::bit_cast<std::uint64_t>(value);
}

// Each text converts back to the very double under the window's conversion,
// sign of zero and all, and no text with fewer digits would; the bits are its
// 64 bits as 16 hex digits.
TEST(Report, ShortestTextsAndBitsGiveBackTheSameDouble) {
    const double values[] = {
        0.1, 1.0 / 3.0, -0.0, 0.0, 1e300, -2.5e-7, 0.0005, 1e-6, std::nextafter(1e-6, 0.0), 1e21,
        std::nextafter(1e21, 0.0), std::numeric_limits<double>::denorm_min(),
        std::numeric_limits<double>::min(), std::nextafter(std::numeric_limits<double>::min(), 0.0),
        std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest(),
        9007199254740993.0, std::nextafter(1.0, 2.0), 5.0 / 7.0 * 1e-5, -123456.789e10,
        // The nearest shortest decimal of each is taken by
        // the window's conversion to the double beside it.
        -0x1.6e871124a6f67p-23, 0x1.72db8acd77b95p+566, 0x1.dd379a332efe1p-689};
    for (const double value : values) {
        const std::string text = shortestText(value);
        EXPECT_EQ(bitsOf(ConvertCalibrationValue(text, ".")), bitsOf(value)) << text;
        const std::string bits = bitsText(value);
        ASSERT_EQ(bits.size(), 16u) << text;
        EXPECT_EQ(bits.find_first_not_of("0123456789abcdef"), std::string::npos) << bits;
        EXPECT_EQ(std::stoull(bits, nullptr, 16), bitsOf(value)) << text;

        // The nearest text of one digit fewer misses it.
        std::string mantissa = text.substr(0, text.find('e'));
        mantissa.erase(std::remove_if(mantissa.begin(), mantissa.end(),
                                      [](char c) { return c < '0' || c > '9'; }),
                       mantissa.end());
        mantissa.erase(0, mantissa.find_first_not_of('0'));
        mantissa.erase(mantissa.find_last_not_of('0') + 1);
        const std::size_t digits = mantissa.size();
        if (digits > 1) {
            char shorter[40];
            std::snprintf(shorter, sizeof shorter, "%.*e", static_cast<int>(digits) - 2, value);
            double back = 0.0;
            try {
                back = ConvertCalibrationValue(shorter, ".");
            } catch (const EOverflow&) {
                continue; // rounded past the largest double
            }
            EXPECT_NE(bitsOf(back), bitsOf(value)) << shorter;
        }
    }
    EXPECT_EQ(bitsText(-0.0), "8000000000000000");
}

// Plain decimal from a millionth up to below 10^21, the exponent form outside
// it, whichever is shorter.
TEST(Report, ShortestTextsArePlainDecimalsBetweenAMillionthAndTenToTheTwentyOne) {
    const std::pair<double, const char*> cases[] = {
        {0.1, "0.1"},
        {-0.0, "-0"},
        {0.0, "0"},
        {0.0005, "0.0005"},
        {-0.0001, "-0.0001"},
        {0.00012345, "0.00012345"},
        {1e-6, "0.000001"},
        {-1.5e-6, "-0.0000015"},
        {std::nextafter(1e-6, 0.0), "9.999999999999997e-07"},
        {1e-7, "1e-07"},
        {1e-300, "1e-300"},
        {100000.0, "100000"},
        {-250000.0, "-250000"},
        {1234.5, "1234.5"},
        {9007199254740993.0, "9007199254740992"},
        {1e20, "100000000000000000000"},
        {std::nextafter(1e21, 0.0), "999999999999999900000"},
        {1e21, "1e+21"},
        {-1.5e21, "-1.5e+21"},
        {1e300, "1e+300"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {std::numeric_limits<double>::denorm_min(), "5e-324"},
        {std::numeric_limits<double>::min(), "2.2250738585072014e-308"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(shortestText(value), text) << text;
    }
}

TEST(Report, RangeListsCollapseRunsOfNeighbours) {
    const std::pair<std::vector<std::int32_t>, const char*> cases[] = {
        {{}, ""},
        {{3}, "3"},
        {{2, 3}, "2-3"},
        {{0, 2, 3, 4, 7}, "0, 2-4, 7"},
        {{0, 1, 2, 3, 4, 5, 6, 7}, "0-7"},
        {{1, 3, 5}, "1, 3, 5"},
    };
    for (const auto& [ranges, text] : cases) {
        EXPECT_EQ(rangeList(ranges), text);
    }
}

// The single write's line on standard error: runs of ranges collapsed, how
// many ranges a file names when not all, and what to do next.
TEST(Report, TheOutcomeLineSaysWhatToDo) {
    std::string all = "range,scale,offset\n";
    for (std::int32_t range = 0; range < RangeCount; ++range) {
        all += std::to_string(range) + ",1,0\n";
    }
    const std::uint32_t lost = quorvix::ErrorConnectionLost;
    const std::uint32_t late = quorvix::ErrorTimeout;
    struct Case {
        const char* name;
        std::string csv;
        std::vector<std::uint32_t> results;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"all written", all, std::vector<std::uint32_t>(8, 0), "192.0.2.7: all 8 ranges written"},
        {"some in the file",
         "range,scale,offset\n2,1,0\n6,1,0\n",
         {0, 0},
         "192.0.2.7: written, 2 of 8 ranges in the file"},
        {"refused",
         all,
         {0, 7, 7, 7, 0, 0, 9, 0},
         "192.0.2.7: the device refused 4 of 8 ranges (1-3, 6); the others were written; "
         "check the device"},
        {"lost",
         all,
         {0, 0, late, lost, lost, lost, lost, lost},
         "192.0.2.7: the connection failed during the write; unconfirmed: 2; not sent: 3-7; "
         "written: 0-1; the device may hold the new or the old values of an unconfirmed "
         "range; write again"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outcomeSummary(reportOf(c.csv, c.results, "bench-a", "2026-12-15T03:39:00Z")),
                  c.line);
    }
}

// What a file name or an entry's error may hold reads back unchanged through
// another parser, but for a byte that is not UTF-8, which becomes U+FFFD; a
// character that breaks or turns a line shows as its escape.
TEST(Report, JsonStringsReadBackAsTheirText) {
    struct Case {
        std::string text;
        std::string readBack;
        const char* escape; // must appear in the JSON, or null
    };
    const std::vector<Case> cases = {
        {"plain.csv", "plain.csv", nullptr},
        {"say \"hi\"", "say \"hi\"", "\\\""},
        {"C:\\bench\\a.csv", "C:\\bench\\a.csv", "\\\\"},
        {"two\nlines\r\tend", "two\nlines\r\tend", "\\n"},
        {std::string("nul\0x", 5), std::string("nul\0x", 5), "\\u0000"},
        {"bell\x07 del\x7F", "bell\x07 del\x7F", "\\u007f"},
        {"\xC2\xB1"
         "5 V \xC3\xA9",
         "\xC2\xB1"
         "5 V \xC3\xA9",
         nullptr},
        {"next\xC2\x85line", "next\xC2\x85line", "\\u0085"},
        {"rtl\xE2\x80\xAEtxt", "rtl\xE2\x80\xAEtxt", "\\u202e"},
        {"latin1 \xE9.csv", "latin1 \xEF\xBF\xBD.csv", nullptr},
        {"cut \xE2\x82", "cut \xEF\xBF\xBD\xEF\xBF\xBD", nullptr},
    };
    for (const Case& c : cases) {
        const std::string json = jsonString(c.text);
        if (c.escape != nullptr) {
            EXPECT_NE(json.find(c.escape), std::string::npos) << json;
        }
        EXPECT_EQ(readJson(json).get<std::string>(), c.readBack) << json;
    }
}

TEST(Report, TimestampsAreUtcToTheSecond) {
    EXPECT_EQ(utcTimestamp(0), "1970-01-01T00:00:00Z");
    EXPECT_EQ(utcTimestamp(951782400), "2000-02-29T00:00:00Z");
    EXPECT_EQ(utcTimestamp(1798761599), "2026-12-31T23:59:59Z");
    // Past 2038: no 32-bit seconds on any system the program is built for.
    EXPECT_EQ(utcTimestamp(4102444799), "2099-12-31T23:59:59Z");
}

// Display columns, not bytes: the labels hold "±" and the table still lines
// up under its header.
TEST(Report, TheTableLinesUpUnderWideCharacters) {
    const Report report = reportOf("range,scale,offset\n0,1,0\n3,1.5,-0.25\n7,2,0.0001\n", {{0, 7}},
                                   "bench-a", "2026-12-15T03:39:00Z");
    const std::string text = textReport(report);
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    ASSERT_EQ(lines.size(), 5u) << text; // header, three ranges, the status line
    const auto column = [](const std::string& line, const std::string& cell) {
        const std::size_t at = line.find(cell);
        if (at == std::string::npos) {
            return at;
        }
        std::size_t width = 0;
        for (std::size_t i = 0; i < at; ++i) {
            width += (static_cast<unsigned char>(line[i]) & 0xC0) != 0x80 ? 1 : 0;
        }
        return width;
    };
    const std::size_t scale = column(lines[0], "scale");
    EXPECT_EQ(column(lines[2], "1.5"), scale) << text;
    const std::size_t kind = column(lines[0], "kind");
    EXPECT_EQ(column(lines[1], "written"), kind) << text;
    EXPECT_EQ(column(lines[2], "refused"), kind) << text;
    EXPECT_EQ(column(lines[3], "not sent"), kind) << text;
    EXPECT_EQ(lines.back(), statusLine(report).value_or("(no status line)"));
}

// A write that never connected shows no table: nothing was sent.
TEST(Report, AWriteThatNeverConnectedPrintsOnlyItsStatus) {
    Report report =
        reportOf("range,scale,offset\n0,1,0\n", std::nullopt, "bench-a", "2026-12-15T03:39:00Z");
    report.command = "write";
    report.connection = ConnectOutcome{0, 111};
    report.outcome = Outcome::ConnectFailed;
    EXPECT_EQ(textReport(report), statusLine(report).value() + "\n");
}

// The record a write leaves is JSON to another parser, and the record reader
// takes from it each range's texts, bits and kind, a range not tried as not
// sent.
TEST(Report, ADeviceRecordReadsBackThroughTheRecordReader) {
    const Report report =
        reportOf("range,scale,offset\n# bench\n5,0.1,-0\n1,1000,1.0\n2,2,3\n",
                 {{0, quorvix::ErrorConnectionLost}}, "bench \"a\"", "2026-12-15T03:39:00Z");
    const std::string json = jsonReport(report);
    const nlohmann::json document = readJson(json);
    EXPECT_EQ(document["record"], "device");
    EXPECT_EQ(document["exitCode"], exitCode(Outcome::Unconfirmed));
    EXPECT_EQ(document["ranges"].size(), 3u);

    const Record record = parseRecord(json, "bench.json");
    ASSERT_EQ(record.kind, "device");
    ASSERT_TRUE(record.device.has_value());
    const DeviceRecord& device = *record.device;
    EXPECT_EQ(device.name(), "bench \"a\"");
    EXPECT_EQ(device.host, "192.0.2.7");
    EXPECT_EQ(device.startTime, "2026-12-15T03:39:00Z");
    // Sent and read in range order, whatever the file's order: range 5,
    // first in the file, was never sent.
    ASSERT_EQ(device.ranges.size(), 3u);
    const RecordRange& five = device.ranges[2];
    EXPECT_EQ(five.range, 5);
    EXPECT_EQ(five.scaleText, "0.1");
    EXPECT_EQ(five.scaleBits, bitsText(0.1));
    EXPECT_EQ(five.offsetText, "-0");
    EXPECT_EQ(five.offsetBits, "8000000000000000");
    EXPECT_EQ(five.kind, "not-sent");
    EXPECT_EQ(device.ranges[0].range, 1);
    EXPECT_EQ(device.ranges[0].kind, "written");
    EXPECT_EQ(device.ranges[0].scaleText, "1000");
    EXPECT_EQ(device.ranges[1].range, 2);
    EXPECT_EQ(device.ranges[1].kind, "unconfirmed");
}

// A check never wrote: its ranges have no kind.
TEST(Report, ACheckRecordsNoKind) {
    const Report report =
        reportOf("range,scale,offset\n4,1,0\n", std::nullopt, "bench-a", "2026-12-15T03:39:00Z");
    const Record record = parseRecord(jsonReport(report), "check.json");
    ASSERT_TRUE(record.device.has_value());
    ASSERT_EQ(record.device->ranges.size(), 1u);
    EXPECT_FALSE(record.device->ranges[0].kind.has_value());
}

} // namespace
} // namespace tarnwick
