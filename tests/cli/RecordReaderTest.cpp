// The record reader on its own: what it takes from a device record, the kinds
// it passes on, and the texts it refuses, each with the record's name and
// where in it the fault is.
#include "RecordReader.h"

#include "ReportFixture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tarnwick {
namespace {

// A write's record with three ranges, as the program leaves it.
std::string writtenRecord() {
    return jsonReport(reportOf("range,scale,offset\n0,1,0\n3,1.5,-0.25\n7,2,0\n", {{0, 0, 0}},
                               "bench-a", "2026-12-15T03:39:00Z"));
}

// `record` with its first `from` replaced by `to`; the fixture must hold it.
std::string edited(std::string record, const std::string& from, const std::string& to) {
    const std::size_t at = record.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? record : record.replace(at, from.size(), to);
}

// The message of the RecordError `text` raises; empty when it reads.
std::string refusal(const std::string& text) {
    try {
        parseRecord(text, "rec.json");
    } catch (const RecordError& error) {
        return error.message();
    }
    return std::string();
}

TEST(RecordReader, TakesWhatCompareNeedsAndNoMore) {
    const Record record = parseRecord(writtenRecord(), "rec.json");
    ASSERT_EQ(record.kind, "device");
    ASSERT_TRUE(record.device.has_value());
    EXPECT_EQ(record.device->file, "rec.json");
    EXPECT_EQ(record.device->name(), "bench-a");
    ASSERT_EQ(record.device->ranges.size(), 3u);
    EXPECT_EQ(record.device->ranges[1].range, 3);
    EXPECT_EQ(record.device->ranges[1].offsetText, "-0.25");
    EXPECT_EQ(record.device->ranges[1].kind, "written");
    EXPECT_EQ(record.device->command, "write");
    EXPECT_EQ(record.device->outcome, "written");
    EXPECT_FALSE(record.device->nextDue.has_value());

    // Without the device's own name the record is named after its host.
    const Record byHost =
        parseRecord(edited(writtenRecord(), "\"device\": \"bench-a\"", "\"device\": null"), "h");
    ASSERT_TRUE(byHost.device.has_value());
    EXPECT_EQ(byHost.device->name(), "192.0.2.7");

    // White space, the order of the fields and fields it does not know are
    // the writer's business.
    const std::string terse = R"({"ranges":[{"kind":null,"offsetBits":"0000000000000000",
        "offsetText":"0","scaleBits":"3ff0000000000000","scaleText":"1","range":6,"extra":[{}]}],
        "startTime":"2026-12-15T03:39:00Z","host":"h","device":null,"record":"device"})";
    const Record other = parseRecord(terse, "t");
    ASSERT_TRUE(other.device.has_value());
    ASSERT_EQ(other.device->ranges.size(), 1u);
    EXPECT_EQ(other.device->ranges[0].range, 6);
    EXPECT_FALSE(other.device->ranges[0].kind.has_value());
    // A record of an earlier version, without the fields due reads.
    EXPECT_FALSE(other.device->command.has_value());
    EXPECT_FALSE(other.device->nextDue.has_value());
}

// A summary, a comparison and a due list are records of ours without a
// device.
TEST(RecordReader, SummariesAndComparisonsAreKindsWithoutADevice) {
    for (const std::string kind : {"summary", "compare", "due"}) {
        const Record record = parseRecord("{\"record\": \"" + kind + "\", \"x\": 1}", "s");
        EXPECT_EQ(record.kind, kind);
        EXPECT_FALSE(record.device.has_value());
    }
}

// Strict JSON only, and nothing but one value; each refusal names the file.
TEST(RecordReader, RefusesWhatIsNotStrictJson) {
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const std::vector<std::string> texts = {
        "",
        "{\"record\": \"summary\",}",
        "// a comment\n{\"record\": \"summary\"}",
        "{\"record\": \"summary\"} {}",
        "{\"record\": \"summary\", \"record\": \"device\"}",
        "{\"record\": \"summ\xFF"
        "ary\"}",
        "{\"record\": \"\\ud800\"}",
        "{\"record\": \"summary\", \"n\": 01}",
        "{\"record\": 'summary'}",
        "[\"record\", \"summary\"]",
        deep,
    };
    for (const std::string& text : texts) {
        const std::string message = refusal(text);
        EXPECT_EQ(message.rfind("rec.json", 0), 0u) << text.substr(0, 60) << " -> " << message;
    }
}

// A device record that lacks a field compare reads, or holds one it cannot
// use, is refused naming that field.
TEST(RecordReader, RefusesADeviceRecordWithABadField) {
    struct Case {
        std::string from;
        std::string to;
        std::string named;
    };
    const std::vector<Case> cases = {
        {"\"range\": 3", "\"range\": 8", "range"},
        {"\"range\": 3", "\"range\": 0", "range 0"},
        {"\"range\": 3", "\"range\": \"3\"", "range"},
        {"\"kind\": \"written\"", "\"kind\": \"sent\"", "kind"},
        {"\"startTime\"", "\"beganAt\"", "startTime"},
        {"\"scaleBits\": \"3ff8000000000000\"", "\"scaleBits\": \"3ff8\"", "scaleBits"},
        {"\"offsetText\": \"-0.25\"", "\"offsetText\": -0.25", "offsetText"},
        {"\"host\": \"192.0.2.7\"", "\"host\": null", ""},
        {"\"record\": \"device\"", "\"record\": \"other\"", "other"},
        {"\"nextDue\": null", "\"nextDue\": \"2027-02-29\"", "nextDue"},
        {"\"nextDue\": null", "\"nextDue\": 20270228", "nextDue"},
        {"\"outcome\": \"written\"", "\"outcome\": 0", "outcome"},
    };
    for (const Case& c : cases) {
        std::string text = edited(writtenRecord(), c.from, c.to);
        if (c.named.empty()) { // neither a device nor a host
            text = edited(text, "\"device\": \"bench-a\"", "\"device\": null");
        }
        const std::string message = refusal(text);
        EXPECT_EQ(message.rfind("rec.json", 0), 0u) << c.to << " -> " << message;
        EXPECT_NE(message.find(c.named), std::string::npos) << c.to << " -> " << message;
    }
}

// The position is the fault's line, so that a hand-edited record can be mended.
TEST(RecordReader, NamesTheLineOfTheFault) {
    const std::string record = writtenRecord();
    const std::string bad = edited(record, "\"range\": 7", "\"range\": 7,,");
    std::size_t line = 1;
    for (std::size_t i = 0; i < bad.find(",,"); ++i) {
        line += bad[i] == '\n' ? 1 : 0;
    }
    EXPECT_EQ(refusal(bad).rfind("rec.json:" + std::to_string(line) + ":", 0), 0u) << refusal(bad);
}

} // namespace
} // namespace tarnwick
