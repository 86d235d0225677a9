// The Win32 window's records of its Updates and failed Connects, against the
// Linux quorvix-sim. Each test leaves its records in a folder of its own
// under the build's, which the schema check reads afterwards.
#include "Host.h"
#include "RefusingPort.h"
#include "SimulatedDevice.h"
#include "StatusTexts.h"
#include "SystemError.h"
#include "WideText.h"
#include "Win32WindowDriver.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>
#include <winsock2.h>

namespace tarnwick::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Empties the folder before the test rather than after it, so a record left by an earlier run is
// not counted and this run's records stay on disk. Two tests that pass the same name would erase
// each other's records.
fs::path recordsFolder(const std::string& test) {
    const fs::path folder = fs::path(RECORDS_DIR) / test;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// The folder's records, not the program's hidden files (the folder's lock).
std::vector<fs::path> recordsIn(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        // A path's native text is wide on Windows, hence the wide dot.
        if (entry.path().filename().native().front() != L'.') {
            files.push_back(entry.path());
        }
    }
    return files;
}

// Reads the single record a test expects. With any other count it adds a failure and returns an
// empty object, because ASSERT macros cannot be used in a function that returns a value. The
// caller's first at() on that empty object then throws, which ends the test.
json onlyRecord(const fs::path& folder) {
    const std::vector<fs::path> files = recordsIn(folder);
    if (files.size() != 1) {
        ADD_FAILURE() << files.size() << " records in " << folder;
        return json::object();
    }
    std::ifstream in(files.front(), std::ios::binary);
    return json::parse(in);
}

// The outcome of each range in the record's own order, so one comparison checks both how many
// ranges were recorded and what became of each.
std::vector<std::string> kinds(const json& record) {
    std::vector<std::string> list;
    for (const json& range : record.at("ranges")) {
        list.push_back(range.at("kind").get<std::string>());
    }
    return list;
}

// Goes through the wide form, since string() on Windows would convert to the process's code page
// and could lose characters.
std::string utf8(const fs::path& path) {
    return platform::toUtf8(path.native());
}

// The window started with --records FOLDER --device bench-7 --operator "Ana Lind".
struct RecordingWindow {
    // The window member is already built when this body runs, so an error box raised by
    // keepRecords is there for the test to take afterwards.
    explicit RecordingWindow(const fs::path& folder) {
        window.form().keepRecords(utf8(folder), "bench-7", "Ana Lind");
    }

    void connectTo(const std::string& host) {
        window.typeHost(host);
        window.clickConnect();
    }

    Win32WindowDriver window;
};

TEST(Win32Records, AnUpdateLeavesItsRecord) {
    SimulatedDevice device;
    const fs::path folder = recordsFolder("good");
    RecordingWindow recording(folder);
    ASSERT_TRUE(recording.window.form().keepsRecords());
    recording.connectTo(device.hostText());
    // Checked before the Update click, while a record could only have come from the Connect.
    EXPECT_TRUE(recordsIn(folder).empty()) << "a Connect that worked is no record";
    recording.window.typeEntry(0, false, " 1.5 ");
    recording.window.typeEntry(6, true, "-0");
    recording.window.clickUpdate();
    ASSERT_EQ(device.waitForWrites(8).size(), 8u);

    const json record = onlyRecord(folder);
    EXPECT_EQ(record.at("command"), "update");
    EXPECT_EQ(record.at("frontEnd"), "Tarnwick.exe");
    EXPECT_EQ(record.at("outcome"), "written");
    EXPECT_EQ(record.at("status"), recording.window.caption());
    EXPECT_EQ(record.at("host"), device.hostText());
    EXPECT_EQ(record.at("device"), "bench-7");
    EXPECT_EQ(record.at("operator"), "Ana Lind");
    EXPECT_EQ(record.at("machine"), platform::machineName());
    EXPECT_TRUE(record.at("stoppedAt").is_null());
    EXPECT_EQ(record.at("library").at("standIn"), true);
    EXPECT_EQ(kinds(record), std::vector<std::string>(8, "written"));
    EXPECT_EQ(record.at("ranges")[0].at("scaleText"), " 1.5 ");
    // The text keeps its spaces while the bits are those of the number: exponent field 3ff is 2 to
    // the power 0 and the leading 8 of the fraction adds one half, giving 1.5.
    EXPECT_EQ(record.at("ranges")[0].at("scaleBits"), "3ff8000000000000");
    // Minus zero has the sign bit alone set. It compares equal to 0 as a number, so only the bits
    // show that the sign survived.
    EXPECT_EQ(record.at("ranges")[6].at("offsetBits"), "8000000000000000");
    EXPECT_TRUE(recording.window.errorBoxes.empty());
}

TEST(Win32Records, AnUpdateStoppedByABadEntryKeepsWhatWasSent) {
    SimulatedDevice device;
    const fs::path folder = recordsFolder("stopped");
    RecordingWindow recording(folder);
    recording.connectTo(device.hostText());
    // Ranges count from 0, so a bad offset in range 3 lets ranges 0, 1 and 2 go out first: three
    // writes at the device and three entries in the record.
    recording.window.typeEntry(3, true, "x1");
    recording.window.clickUpdate();
    ASSERT_EQ(device.waitForWrites(3).size(), 3u);
    // The entry's error box alone: the record was written.
    const std::vector<std::string> boxes = recording.window.takeErrorBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes.front().find("x1"), std::string::npos) << boxes.front();
    EXPECT_EQ(recording.window.caption(), "Tarnwick");

    const json record = onlyRecord(folder);
    EXPECT_EQ(record.at("outcome"), "interrupted");
    EXPECT_EQ(kinds(record), std::vector<std::string>(3, "written"));
    EXPECT_EQ(record.at("stoppedAt"), json({{"range", 3}, {"entry", "offset"}, {"text", "x1"}}));
    // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
    // rest of the message open.
    EXPECT_EQ(record.at("error").get<std::string>().rfind("range 3 offset: ", 0), 0u);
    EXPECT_TRUE(record.at("status").is_null());
}

TEST(Win32Records, ARefusedRangeIsRecordedAsRefused) {
    SimulatedDevice device({"--fail", "4=9"});
    const fs::path folder = recordsFolder("refused");
    RecordingWindow recording(folder);
    recording.connectTo(device.hostText());
    recording.window.clickUpdate();
    // The refusal of range 4 does not stop the Update: ranges 5 to 7 are still sent, so eight
    // writes arrive.
    ASSERT_EQ(device.waitForWrites(8).size(), 8u);
    EXPECT_EQ(recording.window.caption(), updateErrorStatus(9));

    const json record = onlyRecord(folder);
    EXPECT_EQ(record.at("outcome"), "refused");
    EXPECT_EQ(record.at("firstError"), 9);
    EXPECT_EQ(record.at("status"), recording.window.caption());
    std::vector<std::string> expected(8, "written");
    expected[4] = "refused";
    EXPECT_EQ(kinds(record), expected);
}

TEST(Win32Records, AFailedConnectIsARunThatReachedNoDevice) {
    const RefusingPort refusing;
    const fs::path folder = recordsFolder("connect");
    RecordingWindow recording(folder);
    // No Update is clicked here; the failed Connect alone has to leave the record.
    recording.connectTo(refusing.hostText());
    EXPECT_EQ(recording.window.caption(), connectErrorStatus(WSAECONNREFUSED));

    const json record = onlyRecord(folder);
    EXPECT_EQ(record.at("command"), "connect");
    EXPECT_EQ(record.at("outcome"), "connect-failed");
    EXPECT_EQ(record.at("connectError"), WSAECONNREFUSED);
    EXPECT_EQ(record.at("host"), refusing.hostText());
    EXPECT_TRUE(record.at("ranges").empty());
}

TEST(Win32Records, AFolderThatCannotBeUsedIsNamedAtStart) {
    // Only the last part of the path is missing, as recordsFolder has just made its parent.
    const fs::path folder = recordsFolder("missing") / "not-there";
    RecordingWindow recording(folder);
    EXPECT_FALSE(recording.window.form().keepsRecords());
    const std::vector<std::string> boxes = recording.window.takeErrorBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    // A folder that is not there, in the words of either code Windows has for it.
    const std::string& box = boxes.front();
    const auto names = [&](DWORD code) {
        return box.find(utf8(folder) + ": " + platform::systemErrorText(code)) != std::string::npos;
    };
    EXPECT_TRUE(names(ERROR_FILE_NOT_FOUND) || names(ERROR_PATH_NOT_FOUND)) << box;
    EXPECT_EQ(recording.window.caption(), "Tarnwick");
    // With no records kept, an Update must not create the folder either.
    recording.window.clickUpdate();
    EXPECT_FALSE(fs::exists(folder));
}

TEST(Win32Records, ARecordThatCannotBeWrittenIsShownAndTheCaptionStays) {
    SimulatedDevice device;
    const fs::path folder = recordsFolder("lost");
    RecordingWindow recording(folder);
    recording.connectTo(device.hostText());
    // Removed only after keepRecords has run, so the failure comes when the record is written and
    // not at the start.
    fs::remove_all(folder);
    recording.window.clickUpdate();
    // The device still gets all eight writes, though their record is lost.
    ASSERT_EQ(device.waitForWrites(8).size(), 8u);
    const std::vector<std::string> boxes = recording.window.takeErrorBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes.front().find(utf8(folder)), std::string::npos) << boxes.front();
    EXPECT_NE(boxes.front().find(platform::systemErrorText(ERROR_PATH_NOT_FOUND)),
              std::string::npos)
        << boxes.front();
    EXPECT_EQ(recording.window.caption(), "Tarnwick");
}

} // namespace
} // namespace tarnwick::test
