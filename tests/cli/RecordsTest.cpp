// The records that write --records leaves: read back against what each
// simulated device printed, bit for bit, and against the files and the
// library they name. The records stay in RECORDS_FOLDER, where the schema's
// check reads them after these tests.
#include "ProgramRun.h"
#include "ReadJson.h"
#include "RefusingPort.h"
#include "Sha256.h"
#include "SimulatedDevice.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <regex>

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

const std::string Header = "range,scale,offset\n";

std::map<std::string, std::string> recordsIn(const fs::path& folder) {
    std::map<std::string, std::string> records;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        records[utf8(entry.path().filename())] = contentOf(entry.path());
    }
    return records;
}

std::uint64_t bitsOf(const nlohmann::json& hex) {
    const std::string text = hex.get<std::string>();
    std::uint64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return value;
}

// Every range the record says was sent, against the device's own lines in order.
void expectRangesAsTheDevicePrinted(const nlohmann::json& record,
                                    const std::vector<std::string>& lines) {
    std::size_t sent = 0;
    for (const nlohmann::json& range : record.at("ranges")) {
        if (range.at("result").is_null()) {
            continue;
        }
        ASSERT_LT(sent, lines.size()) << range.dump();
        EXPECT_EQ(SimulatedDevice::writeLine(range.at("range").get<int>(),
                                             std::bit_cast<double>(bitsOf(range.at("scaleBits"))),
                                             std::bit_cast<double>(bitsOf(range.at("offsetBits"))),
                                             range.at("result").get<std::uint32_t>()),
                  lines[sent]);
        ++sent;
    }
    EXPECT_EQ(sent, lines.size());
}

// What every record says of this run: the file's and the library's digests
// taken from the files themselves, and times in order.
void expectRunFacts(const nlohmann::json& record, const std::string& operatorName) {
    EXPECT_EQ(record.at("operator"), operatorName);
    EXPECT_FALSE(record.at("machine").get<std::string>().empty());
    const std::regex utc(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)");
    const auto start = record.at("startTime").get<std::string>();
    const auto end = record.at("endTime").get<std::string>();
    EXPECT_TRUE(std::regex_match(start, utc)) << start;
    EXPECT_LE(start, end);
    const nlohmann::json& library = record.at("library");
    ASSERT_TRUE(library.is_object()) << record.dump();
    const auto path = library.at("path").get<std::string>();
    EXPECT_TRUE(fs::is_regular_file(fs::u8path(path))) << path;
    EXPECT_EQ(library.at("sha256"), fileSha256Hex(path).value_or("unreadable"));
    // These suites run against our simulated device's library.
    EXPECT_EQ(library.at("standIn"), true);
}

TEST(Records, ASingleWriteLeavesItsRecordAndASummary) {
    SimulatedDevice device({"--fail", "2=7"});
    const std::string content = Header + "5,0.30000000000000004,-0\n0,1e-300,2\n2,3,4\n";
    const TemporaryFile file("records single.csv", content);
    const fs::path folder = freshRecordsFolder("single");
    const ProgramRun run =
        runCli({"write", "--host", device.hostText(), "--device", "bench 7:A", "--operator",
                "Åsa Lind", "--records", utf8(folder), "--json", file.path()});
    EXPECT_EQ(run.exitStatus, 3) << run.err;
    const std::vector<std::string> lines = device.waitForWrites(3);

    const std::map<std::string, std::string> records = recordsIn(folder);
    ASSERT_EQ(records.size(), 2u);
    const auto& [deviceName, deviceText] = *records.begin();
    const auto& [summaryName, summaryText] = *records.rbegin();
    EXPECT_TRUE(std::regex_match(deviceName, std::regex(R"(bench_7_A-\d{8}T\d{6}Z\.json)")))
        << deviceName;
    EXPECT_TRUE(std::regex_match(summaryName, std::regex(R"(summary-\d{8}T\d{6}Z\.json)")))
        << summaryName;
    // The record is the JSON report, byte for byte (a Windows console's line
    // ends aside: the record is written as it is).
    std::string report = run.out;
    std::erase(report, '\r');
    EXPECT_EQ(deviceText, report);

    const nlohmann::json record = readJson(deviceText);
    EXPECT_EQ(record.at("record"), "device");
    EXPECT_EQ(record.at("device"), "bench 7:A");
    EXPECT_EQ(record.at("outcome"), "refused");
    EXPECT_EQ(record.at("time"), record.at("startTime"));
    EXPECT_EQ(record.at("fileSha256"), sha256Hex(content));
    expectRunFacts(record, "Åsa Lind");
    expectRangesAsTheDevicePrinted(record, lines);

    const nlohmann::json summary = readJson(summaryText);
    EXPECT_EQ(summary.at("record"), "summary");
    EXPECT_EQ(summary.at("exitCode"), 3);
    EXPECT_EQ(summary.at("counts"), nlohmann::json({{"refused", 1}}));
    EXPECT_EQ(summary.at("devices"), nlohmann::json::array({{{"device", "bench 7:A"},
                                                             {"host", device.hostText()},
                                                             {"outcome", "refused"},
                                                             {"record", deviceName}}}));
    expectRunFacts(summary, "Åsa Lind");
}

// Names already taken for this second and the next two: the new record takes
// a suffix and the earlier files stay as they were.
TEST(Records, ARecordNeverReplacesAnother) {
    SimulatedDevice device;
    const TemporaryFile file("records taken.csv", Header + "1,1,0\n");
    const fs::path folder =
        fs::temp_directory_path() /
        ("tarnwick-records-taken-" +
         std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(folder);
    std::vector<std::string> taken;
    const auto now = std::chrono::system_clock::now();
    for (int second = 0; second < 3; ++second) {
        const std::time_t time =
            std::chrono::system_clock::to_time_t(now + std::chrono::seconds(second));
        std::tm parts{};
#if defined(_WIN32)
        gmtime_s(&parts, &time);
#else
        gmtime_r(&time, &parts);
#endif
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &parts);
        for (const std::string stem : {"dev-", "summary-"}) {
            taken.push_back(stem + stamp + ".json");
            std::ofstream(folder / taken.back(), std::ios::binary) << "earlier";
        }
    }
    const ProgramRun run = runCli({"write", "--host", device.hostText(), "--device", "dev",
                                   "--records", utf8(folder), file.path()});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    const std::map<std::string, std::string> records = recordsIn(folder);
    fs::remove_all(folder);
    for (const std::string& name : taken) {
        ASSERT_EQ(records.count(name), 1u) << name;
        EXPECT_EQ(records.at(name), "earlier") << name;
    }
    ASSERT_EQ(records.size(), taken.size() + 2);
    for (const auto& [name, text] : records) {
        if (text != "earlier") {
            EXPECT_TRUE(std::regex_match(name, std::regex(R"((dev|summary)-\d{8}T\d{6}Z-2\.json)")))
                << name;
            // Without --operator, the login name: never empty.
            EXPECT_FALSE(readJson(text).at("operator").get<std::string>().empty());
        }
    }
}

// A records folder that cannot take a record is found before any device is
// touched, for a single write and for a fleet alike.
TEST(Records, AFolderThatCannotTakeRecordsStopsTheRunBeforeAnyDevice) {
    SimulatedDevice device;
    const TemporaryFile file("records nowhere.csv", Header + "4,2,0\n");
    const TemporaryFile fleet("records nowhere fleet.csv", "device,host,file\nd," +
                                                               device.hostText() + "," +
                                                               file.path() + "\n");
    const std::string missing = utf8(fs::temp_directory_path() / "tarnwick-no-such-folder" / "x");
    for (const std::string& folder : {missing, file.path()}) {
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"write", "--host", device.hostText(), file.path()},
              std::vector<std::string>{"write", "--fleet", fleet.path()}}) {
            std::vector<std::string> withRecords = args;
            withRecords.insert(withRecords.begin() + 1, {"--records", folder});
            SCOPED_TRACE(args[1] + " --records " + folder);
            const ProgramRun run = runCli(withRecords);
            EXPECT_EQ(run.exitStatus, 74);
            EXPECT_EQ(run.out, "");
            EXPECT_NE(run.err.find("cannot write records into " + folder + ": "), std::string::npos)
                << run.err;
            EXPECT_NE(run.err.find("nothing was sent"), std::string::npos) << run.err;
        }
    }
    EXPECT_EQ(device.waitForWrites(1, std::chrono::milliseconds(200)).size(), 0u);
}

// A single write's summary counts its device in the words a fleet's does.
TEST(Records, ASingleWritesSummarySpeaksAsAFleets) {
    const RefusingPort nothing;
    const TemporaryFile file("records unreached.csv", Header + "4,2,0\n");
    const fs::path folder = freshRecordsFolder("unreached");
    const ProgramRun run = runCli({"write", "--host", nothing.hostText(), "--device", "far",
                                   "--records", utf8(folder), file.path()});
    EXPECT_EQ(run.exitStatus, 2) << run.err;
    const std::map<std::string, std::string> records = recordsIn(folder);
    ASSERT_EQ(records.size(), 2u);
    const nlohmann::json summary = readJson(records.rbegin()->second);
    EXPECT_EQ(summary.at("counts"), nlohmann::json({{"not reached", 1}}));
    EXPECT_EQ(summary.at("devices").at(0).at("outcome"), "not reached");
}

TEST(Records, WrongUsageOfTheRecordOptions) {
    const TemporaryFile file("records usage.csv", Header + "0,1,0\n");
    const TemporaryFile fleet("records usage fleet.csv", "device,host,file\n");
    const std::vector<std::vector<std::string>> usages = {
        {"check", "--records", "r", file.path()},
        {"check", "--device", "d", file.path()},
        {"connect", "--host", "127.0.0.1", "--operator", "o"},
        {"write", "--fleet", fleet.path(), "--device", "d"},
    };
    for (const auto& args : usages) {
        const ProgramRun run = runCli(args);
        EXPECT_EQ(run.exitStatus, 64) << args[1] << " " << run.err;
        EXPECT_EQ(run.out, "");
    }
}

// One device of each outcome a record can meet: written, refused, not reached.
TEST(Records, AFleetLeavesOneRecordPerDeviceAndASummary) {
    SimulatedDevice good;
    SimulatedDevice refusing({"--fail", "1=7"});
    const RefusingPort nothing;
    const fs::path folder = freshRecordsFolder("fleet");
    const fs::path input = fs::path(RECORDS_FOLDER) / "fleet-input";
    fs::remove_all(input);
    fs::create_directories(input / "files");
    const std::string content = Header + "1,2.5,-0.125\n6,1e300,4.9406564584124654e-324\n";
    std::ofstream(input / "files" / "cal.csv", std::ios::binary) << content;
    std::ofstream(input / "fleet.csv", std::ios::binary)
        << "device,host,file\n"
        << "alpha," << good.hostText() << ",files/cal.csv\n"
        << "beta," << refusing.hostText() << ",files/cal.csv\n"
        << "gamma," << nothing.hostText() << ",files/cal.csv\n";
    const ProgramRun run = runCli({"write", "--fleet", utf8(input / "fleet.csv"), "--operator",
                                   "lab", "--records", utf8(folder), "--jobs", "3"});
    EXPECT_EQ(run.exitStatus, 3) << run.err;

    const std::map<std::string, std::string> records = recordsIn(folder);
    ASSERT_EQ(records.size(), 4u);
    std::map<std::string, nlohmann::json> byDevice;
    nlohmann::json summary;
    for (const auto& [name, text] : records) {
        nlohmann::json record = readJson(text);
        expectRunFacts(record, "lab");
        if (record.at("record") == "summary") {
            summary = record;
        } else {
            const auto device = record.at("device").get<std::string>();
            EXPECT_TRUE(name.starts_with(device + "-")) << name;
            EXPECT_EQ(record.at("fileSha256"), sha256Hex(content));
            byDevice[device] = record;
        }
    }
    ASSERT_EQ(byDevice.size(), 3u);
    EXPECT_EQ(byDevice["alpha"].at("deviceOutcome"), "written");
    EXPECT_EQ(byDevice["beta"].at("deviceOutcome"), "refused");
    EXPECT_EQ(byDevice["beta"].at("firstError"), 7);
    EXPECT_EQ(byDevice["gamma"].at("deviceOutcome"), "not reached");
    EXPECT_EQ(byDevice["gamma"].at("outcome"), "connect-failed");
    expectRangesAsTheDevicePrinted(byDevice["alpha"], good.waitForWrites(2));
    expectRangesAsTheDevicePrinted(byDevice["beta"], refusing.waitForWrites(2));
    expectRangesAsTheDevicePrinted(byDevice["gamma"], {});

    ASSERT_TRUE(summary.is_object());
    EXPECT_EQ(summary.at("fleet"), utf8(input / "fleet.csv"));
    EXPECT_EQ(summary.at("exitCode"), 3);
    EXPECT_EQ(summary.at("counts"),
              nlohmann::json({{"written", 1}, {"refused", 1}, {"not reached", 1}}));
    const nlohmann::json& devices = summary.at("devices");
    ASSERT_EQ(devices.size(), 3u);
    for (const nlohmann::json& entry : devices) {
        const auto name = entry.at("record").get<std::string>();
        ASSERT_EQ(records.count(name), 1u) << name;
        EXPECT_EQ(readJson(records.at(name)).at("device"), entry.at("device"));
    }
}

} // namespace
} // namespace tarnwick
