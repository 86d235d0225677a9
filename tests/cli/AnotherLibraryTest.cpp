// tarnwick-cli in front of a device library that is not our stand-in: its
// codes are its own, so a range it did not write in full is only "failed",
// with its code, whatever that code means to the stand-in. The records stay
// in RECORDS_FOLDER for the schema's check.
#include "AnotherLibrary.h"

#include "ProgramRun.h"
#include "RangeTable.h"
#include "ReadJson.h"
#include "SimulatedDevice.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

std::string allRanges() {
    std::string rows = "range,scale,offset\n";
    for (int range = 0; range < RangeCount; ++range) {
        rows += std::to_string(range) + ",1,0\n";
    }
    return rows;
}

// Range 3 refused, and the connection closed at range 6: with the stand-in,
// refused, unconfirmed and not sent; here each of them failed.
TEST(AnotherLibrary, ASingleWriteRecordsEachFailedRangeWithItsCode) {
    SimulatedDevice device({"--fail", "3=42", "--close-after", "6"});
    const TemporaryFile file("another.csv", allRanges());
    const fs::path folder = freshRecordsFolder("another-library");
    const ProgramRun run =
        runCliWithAnotherLibrary({"write", "--host", device.hostText(), "--device", "bench-7",
                                  "--records", utf8(folder), "--json", file.path()});
    EXPECT_EQ(run.exitStatus, 4) << run.err;
    EXPECT_NE(run.err.find(device.hostText() +
                           ": range 3 failed: code 42, range 6 failed: code 60003, range 7 "
                           "failed: code 60003; "),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("not sent"), std::string::npos) << run.err;

    const std::vector<std::string> kinds = {"written", "written", "written", "failed",
                                            "written", "written", "failed",  "failed"};
    const std::vector<std::uint32_t> results = {0, 0, 0, 42, 0, 0, 60003, 60003};
    const nlohmann::json report = readJson(run.out);
    fs::path recordFile;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (utf8(entry.path().filename()).starts_with("bench-7")) {
            recordFile = entry.path();
        }
    }
    ASSERT_FALSE(recordFile.empty());
    const nlohmann::json record = readJson(contentOf(recordFile));
    for (const nlohmann::json* json : {&report, &record}) {
        ASSERT_EQ(json->at("ranges").size(), kinds.size());
        for (std::size_t range = 0; range < kinds.size(); ++range) {
            EXPECT_EQ(json->at("ranges")[range].at("kind"), kinds[range]) << range;
            EXPECT_EQ(json->at("ranges")[range].at("result"), results[range]) << range;
        }
        EXPECT_EQ(json->at("outcome"), "unconfirmed");
        EXPECT_EQ(json->at("exitCode"), 4);
        // The window's caption as designed.
        EXPECT_EQ(json->at("status"), "Error 42 from ADC_SetRangeCal.");
        EXPECT_EQ(json->at("library").at("standIn"), false);
    }
    EXPECT_EQ(device.writes().size(), 6u);
}

TEST(AnotherLibrary, AFleetDeviceWithAFailedRangeIsToBeWrittenAgain) {
    SimulatedDevice device({"--fail", "2=60001"});
    const TemporaryFile file("another.csv", allRanges());
    const TemporaryFile fleet("another-fleet.csv", "device,host,file\nbench-8," +
                                                       device.hostText() + "," + file.path() +
                                                       "\n");
    const ProgramRun run = runCliWithAnotherLibrary({"write", "--fleet", fleet.path()});
    EXPECT_EQ(run.exitStatus, 4) << run.out << run.err;
    // The stand-in behind it refused 60001 as a status it cannot pass on.
    EXPECT_NE(run.out.find("bench-8  " + device.hostText() + "  unconfirmed: range 2 (" +
                           std::string(RangeNames[2]) +
                           ") failed 60006: the device library's own code"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(device.waitForWrites(RangeCount).size(), std::size_t{RangeCount});
}

} // namespace
} // namespace tarnwick
