// The calibration file: what it accepts, every way it is refused as one table,
// and the conversion of its entries by the window's own rule.
#include "CalibrationFile.h"

#include "ControlTexts.h"
#include "RangeTable.h"

#include <bit>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace tarnwick {
namespace {

// Doubles are compared through their 64-bit patterns, so a conversion that is off by one unit in
// the last place fails, and 0.0 and -0.0, equal under ==, count as different.
std::uint64_t bits(double value) {
    return std::bit_cast<std::uint64_t>(value);
}

TEST(CalibrationFile, TheSampleHoldsTheDesignedEntriesAndNamesEachLabel) {
    // Binary mode keeps the line ends as stored. The label search below wants "\n" directly after
    // the name, so a sample saved with "\r\n" fails there.
    std::ifstream stream(std::filesystem::path(SAMPLE_FILE), std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(stream)), {});
    const CalibrationFile file = parseCalibrationFile(content, "sample");
    // A fatal assertion, because the loop indexes the rows by range and would read past the end of
    // a shorter list.
    ASSERT_EQ(file.rows.size(), static_cast<std::size_t>(RangeCount));
    for (std::int32_t range = 0; range < RangeCount; ++range) {
        const CalibrationRow& row = file.rows[static_cast<std::size_t>(range)];
        EXPECT_EQ(row.range, range);
        // Texts are compared, not values: the same number in another spelling fails.
        EXPECT_EQ(row.scaleText, DefaultScale);
        EXPECT_EQ(row.offsetText, DefaultOffset);
        const std::string comment = "# range " + std::to_string(range) + ": " +
                                    std::string(RangeNames[static_cast<std::size_t>(range)]) + "\n";
        EXPECT_NE(content.find(comment), std::string::npos) << comment;
    }
}

TEST(CalibrationFile, AcceptsMarkLineEndsCommentsAndAnyOrderKeepingTextsExactly) {
    // The text begins with the three bytes of a UTF-8 byte order mark, mixes "\r\n" with "\n", and
    // ends without a line end, so the last row must be taken from an unterminated line.
    const CalibrationFile file = parseCalibrationFile("\xEF\xBB\xBF# bench 4\r\n"
                                                      "\r\n"
                                                      "range,scale,offset\r\n"
                                                      "5, 1.5 ,-0.25\r\n"
                                                      "   \n"
                                                      "# range 0 follows\n"
                                                      "0,2,+1e-3",
                                                      "bench.csv");
    EXPECT_EQ(file.name, "bench.csv");
    ASSERT_EQ(file.rows.size(), 2u);
    // In range order, spaces kept for the conversion, lines counted from 1.
    EXPECT_EQ(file.rows[0].range, 0);
    EXPECT_EQ(file.rows[0].scaleText, "2");
    EXPECT_EQ(file.rows[0].offsetText, "+1e-3");
    EXPECT_EQ(file.rows[0].line, 7);
    EXPECT_EQ(file.rows[1].range, 5);
    EXPECT_EQ(file.rows[1].scaleText, " 1.5 ");
    EXPECT_EQ(file.rows[1].line, 4);

    // The conversion must cope with what the parser left in the texts: " 1.5 " becomes 1.5 despite
    // its spaces, and "+1e-3" becomes 0.001 despite its plus sign.
    const std::vector<RangeValues> values = prepareRanges(file);
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0].range, 0);
    EXPECT_EQ(bits(values[0].offset), bits(1e-3));
    EXPECT_EQ(bits(values[1].scale), bits(1.5));
    EXPECT_EQ(bits(values[1].offset), bits(-0.25));
}

TEST(CalibrationFile, RefusesEachFaultNamingTheFileAndLine) {
    struct Case {
        const char* name;
        std::string content;
        // 0 stands for no line at all, as with empty content; the message then names the file
        // alone.
        int line;
        std::string reason;
    };
    const std::string header = "range,scale,offset\n";
    const Case cases[] = {
        {"empty", "", 0, "no header \"range,scale,offset\" and no ranges: the file is empty"},
        {"only comments", "# nothing\n\n", 2,
         "no header \"range,scale,offset\" and no ranges: the file is empty"},
        {"header only", header + "# none yet\n", 2, "no ranges after the header"},
        {"a row before the header", "0,1,0\n", 1,
         "the first line must be the header \"range,scale,offset\""},
        {"header in capitals", "Range,Scale,Offset\n0,1,0\n", 1,
         "the first line must be the header \"range,scale,offset\""},
        {"semicolons", "range;scale;offset\n", 1,
         "the first line must be the header \"range,scale,offset\""},
        {"range 8", header + "8,1,0\n", 2, "unknown range \"8\"; range codes are 0 to 7"},
        {"range -1", header + "-1,1,0\n", 2, "unknown range \"-1\"; range codes are 0 to 7"},
        {"range 01", header + "01,1,0\n", 2, "unknown range \"01\"; range codes are 0 to 7"},
        {"range with a space", header + " 1,1,0\n", 2,
         "unknown range \" 1\"; range codes are 0 to 7"},
        {"range twice", header + "3,1,0\n# again\n3,2,0\n", 4,
         "range 3 given twice (first on line 2)"},
        {"comma decimals", header + "0,1,5,0\n", 2,
         "4 fields where 3 are expected (range,scale,offset); the decimal separator is '.'"},
        {"two fields", header + "0,1\n", 2,
         "2 fields where 3 are expected (range,scale,offset); the decimal separator is '.'"},
        {"quoted", header + "0,\"1.5\",0\n", 2,
         "quoted fields are not understood; write the values without quotes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            parseCalibrationFile(c.content, "cal.csv");
            // Reached only when nothing was thrown. The failure is not fatal, so the remaining
            // cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const CalibrationFileError& error) {
            EXPECT_EQ(error.file(), "cal.csv");
            EXPECT_EQ(error.line(), c.line == 0 ? 0 : c.line);
            EXPECT_EQ(error.reason(), c.reason);
            const std::string where =
                c.line == 0 ? "cal.csv: " : "cal.csv:" + std::to_string(c.line) + ": ";
            // The full message is the file, the line if there is one, and the reason, as in
            // "cal.csv:2: unknown range ...".
            EXPECT_EQ(std::string(error.what()), where + c.reason);
        }
    }
}

TEST(CalibrationFile, ABadEntryIsRefusedWithTheConversionsMessage) {
    struct Case {
        const char* name;
        std::string row;
        std::string reason;
    };
    // 1e309 is well formed but above the largest double, about 1.8e308, so it gets the overflow
    // message instead of the one for invalid text.
    const Case cases[] = {
        {"semicolon in a number", "2,1;5,0",
         "scale of range 2: '1;5' is not a valid floating point value"},
        {"too large", "2,1e309,0", "scale of range 2: Floating point overflow"},
        {"empty scale", "2,,0", "scale of range 2: '' is not a valid floating point value"},
        // Offset first, as in the window.
        {"both bad", "2,x,y", "offset of range 2: 'y' is not a valid floating point value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CalibrationFile file =
            parseCalibrationFile("range,scale,offset\n0,1,0\n" + c.row + "\n", "cal.csv");
        try {
            prepareRanges(file);
            ADD_FAILURE() << "converted";
        } catch (const CalibrationFileError& error) {
            EXPECT_EQ(std::string(error.what()), "cal.csv:3: " + c.reason);
        }
    }
}

TEST(CalibrationFile, ReadingNamesAFileThatCannotBeReadOrIsFarTooLarge) {
    const auto folder = std::filesystem::temp_directory_path() / "tarnwick-calibration-file-test";
    std::filesystem::create_directories(folder);
    const std::string missing = (folder / "missing.csv").string();
    const std::string large = (folder / "large.csv").string();
    // The temporary stream is closed at the end of this statement, so the whole file is on disk
    // before it is read.
    std::ofstream(large, std::ios::binary) << std::string(CalibrationFileLimit + 1, '#');
    EXPECT_THROW(
        {
            try {
                readCalibrationFile(missing);
            } catch (const CalibrationFileError& error) {
                EXPECT_EQ(std::string(error.what()), missing + ": cannot be opened for reading");
                // Thrown again so that EXPECT_THROW sees it. The inner catch checks the message;
                // the outer macro fails the test if nothing was thrown.
                throw;
            }
        },
        CalibrationFileError);
    EXPECT_THROW(
        {
            try {
                readCalibrationFile(large);
            } catch (const CalibrationFileError& error) {
                EXPECT_EQ(error.reason(), "larger than 64 KiB: not a calibration file");
                throw;
            }
        },
        CalibrationFileError);
    // The checks above are non-fatal, so a failed one still lets the folder be removed.
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace tarnwick
