// A calibration file as the window opens it: every range named, each entry
// written with the window's decimal separator and read back by the window's
// conversion to the very double that tarnwick-cli would send.
#include "WindowEntries.h"

#include "CalibrationValue.h"
#include "RangeTable.h"

#include <bit>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tarnwick {
namespace {

// A file of all eight ranges, out of order, with the forms an entry may take.
constexpr const char* FullFile = "range,scale,offset\n"
                                 "1, 0.5 ,-0\n"
                                 "0,1.0025,-0.004\n"
                                 "2,1e-3,.5\n"
                                 "3,5.,2.5E+2\n"
                                 "# the low ranges\n"
                                 "4,0.998,0.0012\n"
                                 "5,4.9406564584124654e-324,-1.7976931348623157e308\n"
                                 "6,1,0\n"
                                 "7,0.1,-123456.75\n";

// The brackets make blanks at either end of an entry visible: range 1 gives "1 [ 0.5 ] [-0]", so a
// lost blank would fail the comparison.
std::vector<std::string> textsOf(const std::vector<CalibrationRow>& rows) {
    std::vector<std::string> texts;
    for (const CalibrationRow& row : rows) {
        texts.push_back(std::to_string(row.range) + " [" + row.scaleText + "] [" + row.offsetText +
                        "]");
    }
    return texts;
}

// Parsing happens inside the try as well, so a refusal by the parser and one by windowEntries come
// back the same way. If neither throws, the result is "(opened)", which equals none of the
// expected messages and so fails the test.
std::string refusal(const std::string& content, const std::string& separator) {
    try {
        windowEntries(parseCalibrationFile(content, "bench.csv"), separator);
    } catch (const CalibrationFileError& error) {
        return error.what();
    }
    return "(opened)";
}

TEST(WindowEntries, EntriesTakeTheWindowsSeparatorAndKeepTheirBits) {
    struct Case {
        const char* separator;
        std::vector<std::string> texts;
    };
    // The rows are expected by range number, although the file names range 1 first. Only the
    // decimal point changes: blanks, signs and exponents stay as typed, and an entry without a
    // point, such as "1e-3", is the same in each case. U+066B takes two bytes in UTF-8, so the
    // separator cannot be handled as a single char.
    const Case cases[] = {
        {".",
         {"0 [1.0025] [-0.004]", "1 [ 0.5 ] [-0]", "2 [1e-3] [.5]", "3 [5.] [2.5E+2]",
          "4 [0.998] [0.0012]", "5 [4.9406564584124654e-324] [-1.7976931348623157e308]",
          "6 [1] [0]", "7 [0.1] [-123456.75]"}},
        {",",
         {"0 [1,0025] [-0,004]", "1 [ 0,5 ] [-0]", "2 [1e-3] [,5]", "3 [5,] [2,5E+2]",
          "4 [0,998] [0,0012]", "5 [4,9406564584124654e-324] [-1,7976931348623157e308]",
          "6 [1] [0]", "7 [0,1] [-123456,75]"}},
        {"\u066b",
         {"0 [1\u066b0025] [-0\u066b004]", "1 [ 0\u066b5 ] [-0]", "2 [1e-3] [\u066b5]",
          "3 [5\u066b] [2\u066b5E+2]", "4 [0\u066b998] [0\u066b0012]",
          "5 [4\u066b9406564584124654e-324] [-1\u066b7976931348623157e308]", "6 [1] [0]",
          "7 [0\u066b1] [-123456\u066b75]"}},
    };
    const CalibrationFile file = parseCalibrationFile(FullFile, "bench.csv");
    // These are the reference values, made from the file's own text with its points and
    // independent of any window separator.
    const std::vector<RangeValues> sent = prepareRanges(file);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.separator);
        const std::vector<CalibrationRow> rows = windowEntries(file, c.separator);
        EXPECT_EQ(textsOf(rows), c.texts);
        // What the window's Update converts is what tarnwick-cli write sends.
        ASSERT_EQ(rows.size(), sent.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(rows[i].range);
            EXPECT_EQ(rows[i].line, file.rows[i].line);
            // Bits are compared because == would accept 0 for the -0 in range 1's offset. Range 5
            // holds the smallest positive double and the lowest finite one, where a slip in the
            // conversion would show.
            EXPECT_EQ(std::bit_cast<std::uint64_t>(
                          ConvertCalibrationValue(rows[i].scaleText, c.separator)),
                      std::bit_cast<std::uint64_t>(sent[i].scale));
            EXPECT_EQ(std::bit_cast<std::uint64_t>(
                          ConvertCalibrationValue(rows[i].offsetText, c.separator)),
                      std::bit_cast<std::uint64_t>(sent[i].offset));
        }
    }
}

TEST(WindowEntries, AFileThatLeavesOutARangeIsRefusedNamingThem) {
    std::string allButLast = "range,scale,offset\n";
    // Stops one short of RangeCount, so with eight ranges the file names 0 to 6 and only range 7
    // is left out.
    for (std::int32_t range = 0; range + 1 < RangeCount; ++range) {
        allButLast += std::to_string(range) + ",1,0\n";
    }
    const std::string window =
        " in the file; the window writes all 8 ranges at every Update, so it opens only a "
        "file that names each one; to write only some ranges, use tarnwick-cli write";
    // One missing range takes the singular "is not"; several are listed in ascending order with
    // "are not", as in the next check.
    EXPECT_EQ(refusal(allButLast, ","), "bench.csv: range 7 is not" + window);
    EXPECT_EQ(refusal("range,scale,offset\n3,0.998,0.0012\n", ","),
              "bench.csv: ranges 0, 1, 2, 4, 5, 6, 7 are not" + window);
}

TEST(WindowEntries, ABadEntryOrOneTheSeparatorWouldChangeIsRefusedAtItsLine) {
    struct Case {
        const char* name;
        std::string content;
        const char* separator;
        std::string message;
    };
    const std::string full = FullFile;
    // These tails belong only to entries that are sound in the file but clash with the separator.
    // The entry "abc" is no number under any separator, so its message ends without them.
    const std::string changes = " with the window's decimal separator ";
    const std::string cli = "; tarnwick-cli write sends the file as written";
    // The first case also lacks seven ranges, yet the bad entry is what gets reported, so entries
    // are checked before completeness. In the "e" case ranges 0 and 1 pass, and "1e-3" is the
    // first entry to hold the letter itself, which the window would take for a decimal point. With
    // a space, ".5" would turn into " 5", where the separator looks like a leading blank. The
    // message quotes the entry as the file has it, not as rewritten.
    const Case cases[] = {
        {"not a number, before the missing ranges count", "range,scale,offset\n3,1,abc\n", ",",
         "bench.csv:2: offset of range 3: 'abc' is not a valid floating point value"},
        {"the separator is the exponent's letter", full, "e",
         "bench.csv:4: scale of range 2: \"1e-3\" would not read as the same number" + changes +
             "\"e\"" + cli},
        {"the separator is a digit", full, "5",
         "bench.csv:3: offset of range 0: \"-0.004\" would not read as the same number" + changes +
             "\"5\"" + cli},
        {"the separator is a space, which a leading blank is too", full, " ",
         "bench.csv:4: offset of range 2: \".5\" would not read as the same number" + changes +
             "\" \"" + cli},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusal(c.content, c.separator), c.message);
    }
}

} // namespace
} // namespace tarnwick
