// compare on records held in memory and in a folder, without running the
// program: which ranges differ, what is only a note, the devices on one side,
// the latest record of a device in a folder, and the exit status.
#include "Compare.h"
#include "ReadJson.h"
#include "ReportFixture.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

RecordRange rangeOf(std::int32_t range, double scale, const char* kind = "written") {
    RecordRange entry;
    entry.range = range;
    entry.scaleText = shortestText(scale);
    entry.scaleBits = bitsText(scale);
    entry.offsetText = "0";
    entry.offsetBits = bitsText(0.0);
    if (kind != nullptr) {
        entry.kind = kind;
    }
    return entry;
}

DeviceRecord deviceOf(const std::string& name, std::vector<RecordRange> ranges) {
    DeviceRecord record;
    record.file = name + ".json";
    record.device = name;
    record.host = "192.0.2.7";
    record.startTime = "2026-12-15T03:39:00Z";
    record.ranges = std::move(ranges);
    return record;
}

RecordSet setOf(const std::string& path, const std::vector<DeviceRecord>& devices) {
    RecordSet set;
    set.path = path;
    for (const DeviceRecord& device : devices) {
        set.devices.emplace(device.name(), device);
    }
    return set;
}

std::vector<std::int32_t> rangesOf(const std::vector<RangeChange>& changes) {
    std::vector<std::int32_t> ranges;
    for (const RangeChange& change : changes) {
        ranges.push_back(change.range);
    }
    return ranges;
}

// Per range: the same in both; a text changed; the same text with other bits
// (the same entry converted by another rule); taken in one run and refused in
// the other; written in neither, a note; in one run's file only.
TEST(Comparison, OnlyRangesThatDifferAreChangesAndNeitherWrittenIsANote) {
    RecordRange sameTextOtherBits = rangeOf(2, 1.0);
    sameTextOtherBits.scaleBits = bitsText(std::nextafter(1.0, 2.0));
    const DeviceRecord before =
        deviceOf("a", {rangeOf(0, 1), rangeOf(1, 1), rangeOf(2, 1.0), rangeOf(3, 1),
                       rangeOf(4, 1, "not-sent"), rangeOf(5, 1)});
    const DeviceRecord after =
        deviceOf("a", {rangeOf(0, 1), rangeOf(1, 1.5), sameTextOtherBits, rangeOf(3, 1, "refused"),
                       rangeOf(4, 1, "unconfirmed")});
    const DeviceRecord untouched = deviceOf("b", {rangeOf(0, 2)});
    const Comparison comparison =
        compareRecords(setOf("old", {before, untouched}), setOf("new", {after, untouched}));
    ASSERT_EQ(comparison.devices.size(), 1u);
    const DeviceChange& a = comparison.devices[0];
    EXPECT_EQ(a.name, "a");
    EXPECT_TRUE(a.differs());
    EXPECT_EQ(rangesOf(a.ranges), (std::vector<std::int32_t>{1, 2, 3, 5}));
    EXPECT_FALSE(a.ranges.back().after.has_value());
    EXPECT_EQ(rangesOf(a.unwritten), (std::vector<std::int32_t>{4}));
    EXPECT_EQ(comparison.identical, 1u);
    EXPECT_EQ(comparisonExitCode(comparison), RecordsDifferExit);

    const std::string text = comparisonText(comparison);
    EXPECT_NE(text.find("1 of 2 devices identical."), std::string::npos) << text;
    EXPECT_EQ(text.find("\nb"), std::string::npos) << text;
    const nlohmann::json json = readJson(comparisonJson(comparison));
    EXPECT_EQ(json["record"], "compare");
    EXPECT_EQ(parseRecord(comparisonJson(comparison), "c.json").kind, "compare");
}

// A note alone is no difference; a device on one side, or reached at another
// host, is one; a passed-over file outweighs both.
TEST(Comparison, TheExitStatusSaysWhetherTheRunsDiffer) {
    const DeviceRecord noted = deviceOf("a", {rangeOf(0, 1, "not-sent")});
    const Comparison onlyNote = compareRecords(setOf("o", {noted}), setOf("n", {noted}));
    EXPECT_EQ(onlyNote.identical, 1u);
    ASSERT_EQ(onlyNote.devices.size(), 1u);
    EXPECT_FALSE(onlyNote.devices[0].differs());
    EXPECT_EQ(comparisonExitCode(onlyNote), 0);

    const DeviceRecord a = deviceOf("a", {rangeOf(0, 1)});
    DeviceRecord moved = a;
    moved.host = "192.0.2.8";
    const Comparison elsewhere = compareRecords(setOf("o", {a}), setOf("n", {moved}));
    EXPECT_EQ(comparisonExitCode(elsewhere), RecordsDifferExit);

    const Comparison oneSide =
        compareRecords(setOf("o", {a}), setOf("n", {a, deviceOf("c", {rangeOf(0, 1)})}));
    ASSERT_EQ(oneSide.devices.size(), 1u);
    EXPECT_EQ(oneSide.devices[0].name, "c");
    EXPECT_FALSE(oneSide.devices[0].before.has_value());
    EXPECT_EQ(comparisonExitCode(oneSide), RecordsDifferExit);

    RecordSet passedOver = setOf("n", {a});
    passedOver.unreadable.push_back({"n/x.json", RecordError("n/x.json", 1, 1, "not JSON")});
    EXPECT_EQ(comparisonExitCode(compareRecords(setOf("o", {a}), passedOver)), FilesPassedOverExit);
}

// Devices whose ranges changed alike share a block; one whose host changed
// too keeps its own; a device not reached says so in one line, alike ones
// together.
TEST(Comparison, DevicesThatChangedAlikeShareOneBlock) {
    const std::vector<RecordRange> old = {rangeOf(0, 1), rangeOf(1, 1)};
    const std::vector<RecordRange> changed = {rangeOf(0, 1), rangeOf(1, 1.5)};
    DeviceRecord moved = deviceOf("e", changed);
    moved.host = "192.0.2.8";
    const auto missed = [](const std::string& name) {
        DeviceRecord record = deviceOf(name, {rangeOf(0, 1, nullptr), rangeOf(1, 1, nullptr)});
        record.outcome = "connect-failed";
        return record;
    };
    const Comparison comparison = compareRecords(
        setOf("old",
              {deviceOf("a", old), deviceOf("b", old), deviceOf("c", old), deviceOf("d", old),
               deviceOf("e", old), deviceOf("f", old), missed("g"), missed("h")}),
        setOf("new", {deviceOf("a", changed), deviceOf("b", {rangeOf(0, 2), rangeOf(1, 1)}),
                      deviceOf("c", changed), deviceOf("d", changed), moved, missed("f"),
                      missed("g"), missed("h")}));
    const std::string range1 = "  range 1 (\u00b110 V): scale 1 (3ff0000000000000) -> 1.5 "
                               "(3ff8000000000000)\n";
    EXPECT_EQ(comparisonText(comparison),
              "3 devices alike: a, c, d\n" + range1 +
                  "b  192.0.2.7\n"
                  "  range 0 (0-10 V): scale 1 (3ff0000000000000) -> 2 (4000000000000000)\n"
                  "e  192.0.2.7 -> 192.0.2.8\n" +
                  range1 +
                  "f  192.0.2.7  not reached in the new run; nothing was sent\n"
                  "2 devices alike: g, h  not reached in either run; nothing was sent\n"
                  "2 of 8 devices identical.\n");
}

class RecordFolder : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() /
                 ("tarnwick-comparison-" +
                  std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    void put(const std::string& name, const std::string& content) const {
        std::ofstream(folder / name, std::ios::binary) << content;
    }
    std::string path() const { return folder.string(); }

    fs::path folder;
};

// The latest record of a device stands for it, summaries are passed over
// silently, and a file that is not ours is kept as passed over.
TEST_F(RecordFolder, TheLatestRecordOfADeviceStandsForIt) {
    const std::string csv = "range,scale,offset\n0,1,0\n";
    const std::string later = "range,scale,offset\n0,2,0\n";
    put("a-1.json", jsonReport(reportOf(csv, {{0}}, "a", "2026-12-15T03:39:00Z")));
    put("a-2.json", jsonReport(reportOf(later, {{0}}, "a", "2026-12-16T08:00:00Z")));
    put("b.json", jsonReport(reportOf(csv, {{0}}, "b", "2026-12-15T03:39:00Z")));
    put("summary.json", "{\"record\": \"summary\"}");
    put("notes.json", "not a record");
    put("notes.txt", "not a record, not .json either");
    const RecordSet set = readRecordSet(path());
    ASSERT_EQ(set.devices.size(), 2u);
    ASSERT_EQ(set.devices.at("a").ranges.size(), 1u);
    EXPECT_EQ(set.devices.at("a").ranges[0].scaleText, "2");
    ASSERT_EQ(set.unreadable.size(), 1u);
    EXPECT_EQ(fs::path(set.unreadable[0].file).filename(), "notes.json");
}

TEST_F(RecordFolder, AFolderWithoutADeviceRecordIsRefused) {
    EXPECT_THROW(readRecordSet(path()), RecordError);
    put("summary.json", "{\"record\": \"summary\"}");
    EXPECT_THROW(readRecordSet(path()), RecordError);
    // A summary given alone is not a side either.
    EXPECT_THROW(readRecordSet((folder / "summary.json").string()), RecordError);
}

} // namespace
} // namespace tarnwick
