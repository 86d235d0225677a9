// The calibration file: what it accepts, every way it is refused as one table,
// and the conversion of its entries by the window's own rule.
#include "CalibrationFile.h"

#include "ControlTexts.h"
#include "RangeTable.h"
#include "SystemError.h"

#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tarnwick {
namespace {

std::uint64_t bits(double value) {
    return std::bit_cast<std::uint64_t>(value);
}

TEST(CalibrationFile, TheSampleHoldsTheDesignedEntriesAndNamesEachLabel) {
    // Binary mode keeps the line ends as stored. The label search below ends in a bare line feed,
    // so a sample saved with CRLF ends would fail it.
    std::ifstream stream(std::filesystem::path(SAMPLE_FILE), std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(stream)), {});
    const CalibrationFile file = parseCalibrationFile(content, "sample");
    // An assertion rather than an expectation, because the loop indexes the rows by range code and
    // would run past a shorter vector.
    ASSERT_EQ(file.rows.size(), static_cast<std::size_t>(RangeCount));
    for (std::int32_t range = 0; range < RangeCount; ++range) {
        const CalibrationRow& row = file.rows[static_cast<std::size_t>(range)];
        EXPECT_EQ(row.range, range);
        EXPECT_EQ(row.scaleText, DefaultScale);
        EXPECT_EQ(row.offsetText, DefaultOffset);
        // The closing line feed makes the whole label match; without it a longer label that begins
        // with the same words would pass.
        const std::string comment = "# range " + std::to_string(range) + ": " +
                                    std::string(RangeNames[static_cast<std::size_t>(range)]) + "\n";
        EXPECT_NE(content.find(comment), std::string::npos) << comment;
    }
}

TEST(CalibrationFile, AcceptsMarkLineEndsCommentsAndAnyOrderKeepingTextsExactly) {
    // One text mixes a UTF-8 byte order mark, CRLF and LF ends, an empty line, a line of spaces,
    // comments before and after the header, and a last row with no line end.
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

    // The spaces around " 1.5 " survive parsing and are dealt with only here, where the text
    // becomes a number. The values keep the order of the rows, so index 1 is range 5.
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
        int line;
        std::string reason;
    };
    const std::string header = "range,scale,offset\n";
    // Where something is missing, the line is the last one in the text: "# nothing" and an empty
    // line give 2, and only the empty text gives 0. Range codes must be exactly one digit from 0
    // to 7; 4294967296 is 2^32, which would pass as range 0 if it were cut to 32 bits. A decimal
    // comma shows up as a field too many: "0,1,5,0" splits into four.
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
        {"range 10", header + "10,1,0\n", 2, "unknown range \"10\"; range codes are 0 to 7"},
        {"range +1", header + "+1,1,0\n", 2, "unknown range \"+1\"; range codes are 0 to 7"},
        {"range past 32 bits", header + "4294967296,1,0\n", 2,
         "unknown range \"4294967296\"; range codes are 0 to 7"},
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
            // Reached only when nothing was thrown. It records the failure without leaving the
            // loop, so the remaining cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const CalibrationFileError& error) {
            EXPECT_EQ(error.file(), "cal.csv");
            EXPECT_EQ(error.line(), c.line == 0 ? 0 : c.line);
            EXPECT_EQ(error.reason(), c.reason);
            // The line number is left out of the message when it is 0: "cal.csv: " against
            // "cal.csv:2: ".
            const std::string where =
                c.line == 0 ? "cal.csv: " : "cal.csv:" + std::to_string(c.line) + ": ";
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
    // All of these have three fields and a known range, so parsing accepts them. "1;5" stays one
    // field because only commas split, and 1e309 lies above the largest double, about 1.8e308.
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

// The reason of a refusal to read `path`; fails the test when it is read.
std::string readingRefusal(const std::string& path) {
    try {
        readCalibrationFile(path);
    } catch (const CalibrationFileError& error) {
        EXPECT_EQ(error.file(), path);
        EXPECT_EQ(error.line(), 0);
        return error.reason();
    }
    ADD_FAILURE() << path << " was read";
    // The empty reason also fails the caller's comparison, since each caller expects some text.
    return {};
}

TEST(CalibrationFile, ReadingNamesWhyAFileCannotBeRead) {
    const auto folder = std::filesystem::temp_directory_path() / "tarnwick-calibration-file-test";
    std::filesystem::create_directories(folder);
    const std::string large = (folder / "large.csv").string();
    // One byte over the limit, the smallest size that must be refused. The temporary stream closes
    // at the end of the statement, so the bytes are written before the file is read.
    std::ofstream(large, std::ios::binary) << std::string(CalibrationFileLimit + 1, '#');
#if defined(_WIN32)
    const std::uint32_t notFound = ERROR_FILE_NOT_FOUND;
#else
    const std::uint32_t notFound = ENOENT;
#endif
    // The wording is asked of the system, not spelled out, because it differs between platforms.
    const std::string missingReason = platform::systemErrorText(notFound);
    // Without this check, an empty system text would go unnoticed in the comparison below, which
    // is built from the same string.
    EXPECT_FALSE(missingReason.empty());
    // The folder exists and only the file is missing; on Windows a missing folder would give a
    // different error code.
    EXPECT_EQ(readingRefusal((folder / "missing.csv").string()),
              "cannot be opened for reading: " + missingReason);
    EXPECT_EQ(readingRefusal(large), "larger than 64 KiB: not a calibration file");
    std::filesystem::remove_all(folder);
}

// A FIFO, a terminal or a serial port would block the reader or never end;
// each is refused at once, before a byte is read.
TEST(CalibrationFile, OnlyARegularFileIsRead) {
    const auto folder = std::filesystem::temp_directory_path() / "tarnwick-calibration-kind-test";
    std::filesystem::create_directories(folder);
    struct Case {
        std::string path;
        std::string reason;
    };
    std::vector<Case> cases = {
        {folder.string(), "is a folder, not a calibration file"},
    };
#if defined(_WIN32)
    // Windows reserves these names in either case and with an extension, so each is tried inside a
    // folder and on its own.
    for (const char* name : {"COM1", "con", "NUL.csv", "lpt2.txt"}) {
        cases.push_back({(folder / name).string(), "is a device name, not a calibration file"});
        cases.push_back({name, "is a device name, not a calibration file"});
    }
    cases.push_back({"\\\\.\\pipe\\tarnwick", "is a device name, not a calibration file"});
#else
    cases.push_back({"/dev/null", "is a device, not a calibration file"});
    const std::string fifo = (folder / "fifo.csv").string();
    // mkfifo fails when the path already exists, and the assertion then ends the test before any
    // case runs.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    cases.push_back({fifo, "is a FIFO, not a calibration file"});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The read runs on a second thread so that this one can time it. Capturing by reference is
        // sound because the result is fetched before the iteration ends.
        auto reading = std::async(std::launch::async, [&] { return readingRefusal(c.path); });
        if (reading.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
#if !defined(_WIN32)
            // Lets a reader blocked on the FIFO go, so that the suite ends.
            ::close(::open(c.path.c_str(), O_WRONLY | O_NONBLOCK));
#endif
            ADD_FAILURE() << "reading blocked";
        }
        // This waits for the reader without a limit, which is why a blocked one has to be released
        // first.
        EXPECT_EQ(reading.get(), c.reason);
    }
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace tarnwick
