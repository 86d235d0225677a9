// The records that write --records leaves: read back against what each
// simulated device printed, bit for bit, and against the files and the
// library they name. The records stay in RECORDS_FOLDER, where the schema's
// check reads them after these tests.
#include "NoLoginName.h"
#include "ProcessRun.h"
#include "ProgramRun.h"
#include "RangeTable.h"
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
#include <memory>
#include <regex>
#include <stdexcept>

#if !defined(_WIN32)
#include "ArgumentVector.h"
#include "ProcessStatus.h"

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

// POSIX leaves it to the program to declare environ. StartedRun hands it to posix_spawn, so that
// the started program sees the test's own environment.
extern char** environ;
#endif

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

const std::string Header = "range,scale,offset\n";

// The folder's files but the program's hidden ones (the folder's lock).
std::map<std::string, std::string> recordsIn(const fs::path& folder) {
    // Keyed by file name, so that walking the map goes in name order, whatever order the directory
    // gives. Tests that take begin() or rbegin() for a certain record depend on this.
    std::map<std::string, std::string> records;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        // directory_iterator leaves out just the entries for the folder itself and its parent.
        // Without this step the lock would count as a record in the size checks and be parsed as
        // JSON.
        if (utf8(entry.path().filename()).starts_with('.')) {
            continue;
        }
        records[utf8(entry.path().filename())] = contentOf(entry.path());
    }
    return records;
}

// The field holds the digits of the 64 bits without a 0x prefix: "3ff0000000000000" becomes
// 0x3ff0000000000000, which std::bit_cast<double> turns into 1.0. A text that does not begin with
// a hex digit leaves value at 0; a field that is not a string throws from get.
std::uint64_t bitsOf(const nlohmann::json& hex) {
    const std::string text = hex.get<std::string>();
    std::uint64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return value;
}

// Every range the record says was sent, against the device's own lines in order.
void expectRangesAsTheDevicePrinted(const nlohmann::json& record,
                                    const std::vector<std::string>& lines) {
    // Counts the ranges with a result and is at the same time the index of the device's next line.
    // A range whose result is null uses up no line: results null, 0, null, 7 are held against
    // lines[0] and lines[1].
    std::size_t sent = 0;
    for (const nlohmann::json& range : record.at("ranges")) {
        if (range.at("result").is_null()) {
            continue;
        }
        // Guards lines[sent] below. A failed ASSERT leaves this helper but not the test that
        // called it, so the caller's later checks still run.
        ASSERT_LT(sent, lines.size()) << range.dump();
        // The expected line is built by the simulator's own formatter from the bits in the record,
        // so no decimal text of the record comes between. A last-digit difference or a lost sign
        // of -0 would therefore show.
        EXPECT_EQ(SimulatedDevice::writeLine(range.at("range").get<int>(),
                                             std::bit_cast<double>(bitsOf(range.at("scaleBits"))),
                                             std::bit_cast<double>(bitsOf(range.at("offsetBits"))),
                                             range.at("result").get<std::uint32_t>()),
                  lines[sent]);
        ++sent;
    }
    // The other direction: a line the device printed and the record leaves out fails here. With
    // empty lines, as for a device that was never reached, this asks that no range has a result.
    EXPECT_EQ(sent, lines.size());
}

// What every record says of this run: the file's and the library's digests
// taken from the files themselves, and times in order.
void expectRunFacts(const nlohmann::json& record, const std::string& operatorName) {
    // The parts that the device record and the summary have in common, so both kinds can be
    // passed. An absent field makes at() throw, which fails the test.
    EXPECT_EQ(record.at("operator"), operatorName);
    EXPECT_FALSE(record.at("machine").get<std::string>().empty());
    const std::regex utc(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)");
    const auto start = record.at("startTime").get<std::string>();
    const auto end = record.at("endTime").get<std::string>();
    EXPECT_TRUE(std::regex_match(start, utc)) << start;
    // Text of this fixed width, year first and in UTC, sorts as the times do, so comparing strings
    // is enough. Equal is allowed, because a run may end within the second it began in.
    EXPECT_LE(start, end);
    const nlohmann::json& library = record.at("library");
    ASSERT_TRUE(library.is_object()) << record.dump();
    const auto path = library.at("path").get<std::string>();
    EXPECT_TRUE(fs::is_regular_file(fs::u8path(path))) << path;
    // When the library cannot be read, the digest is replaced by a word that no hex digest equals.
    // The comparison then fails with both values shown, instead of an empty optional being read.
    EXPECT_EQ(library.at("sha256"), fileSha256Hex(path).value_or("unreadable"));
    // These suites run against our simulated device's library.
    EXPECT_EQ(library.at("standIn"), true);
}

// Three views of one write are held together: what the device printed, the report on standard
// output and the two files in the folder. The device refuses range 2, so the records also have to
// carry a failure.
TEST(Records, ASingleWriteLeavesItsRecordAndASummary) {
    SimulatedDevice device({"--fail", "2=7"});
    // Values that a detour through shortened decimals would spoil: 0.30000000000000004 is the
    // double just above the one nearest 0.3, and -0 differs from 0 in its sign bit alone. The rows
    // are deliberately not in range order.
    const std::string content = Header + "5,0.30000000000000004,-0\n0,1e-300,2\n2,3,4\n";
    const TemporaryFile file("records single.csv", content);
    const fs::path folder = freshRecordsFolder("single");
    const ProgramRun run =
        runCli({"write", "--host", device.hostText(), "--device", "bench 7:A", "--operator",
                "Åsa Lind", "--records", utf8(folder), "--json", file.path()});
    EXPECT_EQ(run.exitStatus, 3) << run.err;
    // Three rows, three lines: the refused write of range 2 is waited for as well, since the
    // device's lines include the result it gave.
    const std::vector<std::string> lines = device.waitForWrites(3);

    const std::map<std::string, std::string> records = recordsIn(folder);
    ASSERT_EQ(records.size(), 2u);
    // The map is sorted by name and "bench_7_A-" comes before "summary-", so the first entry is
    // the device's and the last the summary. Both bindings refer into records, which has to
    // outlive them.
    const auto& [deviceName, deviceText] = *records.begin();
    const auto& [summaryName, summaryText] = *records.rbegin();
    // The space and the colon of "bench 7:A" become underscores in the file name. Inside the
    // record the name stays as it was given, which is checked further down.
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
    // The expected digest is taken from the text in memory, not from the file the program read, so
    // the two sides are computed independently.
    EXPECT_EQ(record.at("fileSha256"), sha256Hex(content));
    expectRunFacts(record, "Åsa Lind");
    expectRangesAsTheDevicePrinted(record, lines);

    const nlohmann::json summary = readJson(summaryText);
    EXPECT_EQ(summary.at("record"), "summary");
    EXPECT_EQ(summary.at("exitCode"), 3);
    // Compared as a whole object: outcomes that no device had must be absent, not listed with 0.
    EXPECT_EQ(summary.at("counts"), nlohmann::json({{"refused", 1}}));
    // Whole-value comparison again: one entry with these five fields and no further one. The
    // digest is of the device record's bytes as they lie in the folder, which ties the summary to
    // that very file. json::array is spelled out because nested braces alone could be taken for an
    // object.
    EXPECT_EQ(summary.at("devices"), nlohmann::json::array({{{"device", "bench 7:A"},
                                                             {"host", device.hostText()},
                                                             {"outcome", "refused"},
                                                             {"record", deviceName},
                                                             {"sha256", sha256Hex(deviceText)}}}));
    expectRunFacts(summary, "Åsa Lind");
}

// Names already taken for this second and the next two: the new record takes
// a suffix and the earlier files stay as they were.
TEST(Records, ARecordNeverReplacesAnother) {
    SimulatedDevice device;
    const TemporaryFile file("records taken.csv", Header + "1,1,0\n");
    // A folder apart from RECORDS_FOLDER, since the files planted here hold the word "earlier" and
    // are not JSON. The clock's tick count keeps the name apart from that of another run.
    const fs::path folder =
        fs::temp_directory_path() /
        ("tarnwick-records-taken-" +
         std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(folder);
    std::vector<std::string> taken;
    const auto now = std::chrono::system_clock::now();
    // The program takes its own time after this loop, perhaps in the next second or the one after.
    // Occupying three seconds makes it meet a taken name all the same, as long as it starts within
    // that span.
    for (int second = 0; second < 3; ++second) {
        const std::time_t time =
            std::chrono::system_clock::to_time_t(now + std::chrono::seconds(second));
        std::tm parts{};
#if defined(_WIN32)
        // The two platforms' functions take their arguments in opposite order. Both fill the
        // caller's parts instead of a shared static buffer.
        gmtime_s(&parts, &time);
#else
        gmtime_r(&time, &parts);
#endif
        char stamp[32];
        // Has to match the program's own stamp exactly, or the planted names would not collide. A
        // result such as 20260102T030405Z is 16 characters and a terminator, well within the 32.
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
    // The contents are in memory by now, so the folder can go before the checks, and a failed
    // ASSERT leaves nothing behind.
    fs::remove_all(folder);
    for (const std::string& name : taken) {
        ASSERT_EQ(records.count(name), 1u) << name;
        EXPECT_EQ(records.at(name), "earlier") << name;
    }
    // Six planted files, two for each of three seconds, and the run's own device record and
    // summary: eight in all.
    ASSERT_EQ(records.size(), taken.size() + 2);
    for (const auto& [name, text] : records) {
        if (text != "earlier") {
            // The first free suffix is -2, and the device record and the summary each get it, as
            // each of them met a taken name.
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
    const TemporaryFile fleet("records nowhere fleet.csv",
                              oneDeviceFleet(device.hostText(), file.path()));
    // The parent does not exist either, so the folder can be neither opened nor made by creating
    // one level. The other bad folder in the loop below is a path that exists but is a regular
    // file.
    const std::string missing = utf8(fs::temp_directory_path() / "tarnwick-no-such-folder" / "x");
    for (const std::string& folder : {missing, file.path()}) {
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"write", "--host", device.hostText(), file.path()},
              std::vector<std::string>{"write", "--fleet", fleet.path()}}) {
            std::vector<std::string> withRecords = args;
            // Inserted right behind the subcommand, so that the same two options fit the single
            // write and the fleet without touching the arguments that follow.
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
    // One device served all four runs, so a single check covers them. It gives a stray write 200
    // ms to arrive; an empty list after that means none of the runs reached it.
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
    // The summary has its own word for the outcome: the fleet test below shows a device record
    // with outcome "connect-failed" and deviceOutcome "not reached" for the same situation. A
    // single write has to use the second.
    EXPECT_EQ(summary.at("counts"), nlohmann::json({{"not reached", 1}}));
    EXPECT_EQ(summary.at("devices").at(0).at("outcome"), "not reached");
}

// Options given to a subcommand or a form of write that does not take them, and a verify without
// its operand. All have to end with status 64 and nothing on standard output. The names r, k, a, d
// and o need not exist, as the arguments alone decide.
TEST(Records, WrongUsageOfTheRecordOptions) {
    const TemporaryFile file("records usage.csv", Header + "0,1,0\n");
    const TemporaryFile fleet("records usage fleet.csv", "device,host,file\n");
    const std::vector<std::vector<std::string>> usages = {
        {"check", "--records", "r", file.path()},
        {"check", "--device", "d", file.path()},
        {"connect", "--host", "127.0.0.1", "--operator", "o"},
        {"write", "--fleet", fleet.path(), "--device", "d"},
        // A signature is of a record: none without --records.
        {"write", "--host", "127.0.0.1", "--sign-key", "k", file.path()},
        {"verify", "--sign-key", "k", "r"},
        {"verify", "--allowed-signers", "a"},
    };
    for (const auto& args : usages) {
        const ProgramRun run = runCli(args);
        EXPECT_EQ(run.exitStatus, 64) << args[1] << " " << run.err;
        EXPECT_EQ(run.out, "");
    }
}

// One device of each outcome a record can meet: written, refused, not reached.
TEST(Records, AFleetLeavesOneRecordPerDeviceAndASummary) {
    // The three devices run side by side with --jobs 3, so the order in which they finish is open.
    // The checks below therefore look records up by device and do not rely on an order.
    SimulatedDevice good;
    SimulatedDevice refusing({"--fail", "1=7"});
    const RefusingPort nothing;
    const fs::path folder = freshRecordsFolder("fleet");
    const fs::path input = recordsFolder() / "fleet-input";
    // The folder has a fixed name under the records folder, so what an earlier run left there is
    // cleared first.
    fs::remove_all(input);
    fs::create_directories(input / "files");
    // Values near the ends of what a double holds: 1e300, and 4.9406564584124654e-324, the
    // smallest positive one. They have to come back from the records with the same bits.
    const std::string content = Header + "1,2.5,-0.125\n6,1e300,4.9406564584124654e-324\n";
    std::ofstream(input / "files" / "cal.csv", std::ios::binary) << content;
    // The file column is relative to the folder of fleet.csv, not to the directory the test runs
    // in.
    std::ofstream(input / "fleet.csv", std::ios::binary)
        << "device,host,file\n"
        << "alpha," << good.hostText() << ",files/cal.csv\n"
        << "beta," << refusing.hostText() << ",files/cal.csv\n"
        << "gamma," << nothing.hostText() << ",files/cal.csv\n";
    const ProgramRun run = runCli({"write", "--fleet", utf8(input / "fleet.csv"), "--operator",
                                   "lab", "--records", utf8(folder), "--jobs", "3"});
    // One device is refused and one not reached. Alone, these give 3 and 2, as the single-write
    // tests show; together the refusal decides the status.
    EXPECT_EQ(run.exitStatus, 3) << run.err;

    const std::map<std::string, std::string> records = recordsIn(folder);
    ASSERT_EQ(records.size(), 4u);
    std::map<std::string, nlohmann::json> byDevice;
    nlohmann::json summary;
    for (const auto& [name, text] : records) {
        nlohmann::json record = readJson(text);
        expectRunFacts(record, "lab");
        // The summary has no device of its own to be filed under, so it is told apart by its
        // record field before device is read.
        if (record.at("record") == "summary") {
            summary = record;
        } else {
            const auto device = record.at("device").get<std::string>();
            EXPECT_TRUE(name.starts_with(device + "-")) << name;
            EXPECT_EQ(record.at("fileSha256"), sha256Hex(content));
            byDevice[device] = record;
        }
    }
    // Four files, three different device names and, below, a summary that is an object: together
    // these leave exactly one summary and no device recorded twice.
    ASSERT_EQ(byDevice.size(), 3u);
    EXPECT_EQ(byDevice["alpha"].at("deviceOutcome"), "written");
    EXPECT_EQ(byDevice["beta"].at("deviceOutcome"), "refused");
    EXPECT_EQ(byDevice["beta"].at("firstError"), 7);
    EXPECT_EQ(byDevice["gamma"].at("deviceOutcome"), "not reached");
    EXPECT_EQ(byDevice["gamma"].at("outcome"), "connect-failed");
    expectRangesAsTheDevicePrinted(byDevice["alpha"], good.waitForWrites(2));
    expectRangesAsTheDevicePrinted(byDevice["beta"], refusing.waitForWrites(2));
    // Nothing listened at gamma's address, so its record must not claim a result for any range.
    expectRangesAsTheDevicePrinted(byDevice["gamma"], {});

    ASSERT_TRUE(summary.is_object());
    EXPECT_EQ(summary.at("fleet"), utf8(input / "fleet.csv"));
    EXPECT_EQ(summary.at("exitCode"), 3);
    EXPECT_EQ(summary.at("counts"),
              nlohmann::json({{"written", 1}, {"refused", 1}, {"not reached", 1}}));
    const nlohmann::json& devices = summary.at("devices");
    ASSERT_EQ(devices.size(), 3u);
    // Follows the summary's reference to the file and back: the name it gives must exist in the
    // folder, and the record found there must be of the same device.
    for (const nlohmann::json& entry : devices) {
        const auto name = entry.at("record").get<std::string>();
        ASSERT_EQ(records.count(name), 1u) << name;
        EXPECT_EQ(readJson(records.at(name)).at("device"), entry.at("device"));
    }
}

// The file's fault is the first: it comes before the records folder is
// tried, and the exit status is the file's.
TEST(Records, ABadFileIsReportedBeforeAMissingRecordsFolder) {
    const TemporaryFile bad("records bad.csv", Header + "0,1,0\n1,x,0\n");
    const TemporaryFile fleet("records bad fleet.csv",
                              "device,host,file\nd,127.0.0.1:9," + bad.path() + "\n");
    const std::string missing = utf8(fs::temp_directory_path() / "tarnwick-no-such-folder" / "x");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"write", "--host", "127.0.0.1:9", bad.path()},
          std::vector<std::string>{"write", "--host", "127.0.0.1:9", "--json", bad.path()},
          std::vector<std::string>{"write", "--fleet", fleet.path()}}) {
        std::vector<std::string> withRecords = args;
        withRecords.insert(withRecords.begin() + 1, {"--records", missing});
        SCOPED_TRACE(args[1] + " " + args.back());
        const ProgramRun run = runCli(withRecords);
        // Status 1 belongs to the file's fault. The missing folder on its own would give 74, so
        // this status shows which of the two was met first.
        EXPECT_EQ(run.exitStatus, 1) << run.err;
        EXPECT_TRUE(run.err.starts_with("tarnwick-cli: " + bad.path() + ":3: scale of range 1") ||
                    run.err.starts_with("tarnwick-cli: " + fleet.path() +
                                        ":2: device d: " + bad.path() + ":3: scale of range 1"))
            << run.err;
    }
}

// With no --operator, the login name; when there is none, a record would
// name nobody: wrong usage, before any device.
TEST(Records, NoOperatorToRecordIsWrongUsage) {
    SimulatedDevice device;
    const TemporaryFile file("records nobody.csv", Header + "0,1,0\n");
    const TemporaryFile fleet("records nobody fleet.csv",
                              oneDeviceFleet(device.hostText(), file.path()));
    // Open to the account the run takes, outside the build tree, whose
    // folders that account may not pass.
    const TemporaryFile scratch("records nobody.out", "");
    const fs::path folder = fs::u8path(scratch.path()).parent_path() / "records";
    fs::create_directory(folder);
    // The runs below take another account, which has to be able to write here. Without this the
    // later runs would fail on the folder and not reach what is tested.
    fs::permissions(folder, fs::perms::all);
    const std::vector<std::string> single = {"write",     "--host",     device.hostText(),
                                             "--records", utf8(folder), file.path()};
    const std::vector<std::string> many = {"write", "--fleet", fleet.path(), "--records",
                                           utf8(folder)};
    std::vector<std::string> emptyOperator = single;
    // An empty name is given on purpose, which differs from giving none: it has its own message
    // and must not fall back to the login name.
    emptyOperator.insert(emptyOperator.begin() + 1, {"--operator", ""});
    // std::pair deduces the same type for all three entries, a vector of strings and a const char
    // pointer, which the braced list needs in order to be looped over.
    for (const auto& [args, message] :
         {std::pair{single, "no login name to record as the operator: give --operator NAME"},
          std::pair{many, "no login name to record as the operator: give --operator NAME"},
          std::pair{emptyOperator, "--operator takes a name, not an empty text"}}) {
        SCOPED_TRACE(args[1] + " " + args[2]);
        const ProgramRun run = runCliWithoutLoginName(args);
        EXPECT_EQ(run.exitStatus, 64) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(std::string("tarnwick-cli: ") + message), std::string::npos)
            << run.err;
    }
    // is_empty counts hidden files too, unlike recordsIn, so the refused runs may not leave even a
    // lock behind.
    EXPECT_TRUE(fs::is_empty(folder));
    // Without records there is no operator to name, and --operator names one.
    const ProgramRun plain =
        runCliWithoutLoginName({"write", "--host", device.hostText(), file.path()});
    EXPECT_EQ(plain.exitStatus, 0) << plain.err;
    std::vector<std::string> named = single;
    named.insert(named.begin() + 1, {"--operator", "lab"});
    const ProgramRun recorded = runCliWithoutLoginName(named);
    EXPECT_EQ(recorded.exitStatus, 0) << recorded.err;
    for (const auto& [name, text] : recordsIn(folder)) {
        EXPECT_EQ(readJson(text).at("operator"), "lab") << name;
    }
    // One range each from the plain run and the one with --operator lab. The three refused runs
    // add nothing.
    EXPECT_EQ(device.waitForWrites(2).size(), 2u);
}

#if !defined(_WIN32)
// Where a run's standard output goes.
enum class Output {
    File,       // a file the test reads
    ClosedPipe, // a pipe whose reader is gone, as `| head -1` leaves it
    FullDisk,   // /dev/full
    Closed,     // >&-
};

// Used in the traces and as part of a records folder's name, so two outputs must not share a text.
// The switch has no default, which lets a compiler point out an enumerator added later without a
// name.
const char* outputName(Output output) {
    switch (output) {
    case Output::File:
        return "a file";
    case Output::ClosedPipe:
        return "a pipe nobody reads";
    case Output::FullDisk:
        return "/dev/full";
    case Output::Closed:
        return "closed";
    }
    return "?";
}

// A run of tarnwick-cli started, not yet waited for.
class StartedRun {
public:
    // Starts the program and returns at once. The file actions are carried out in the child before
    // the program is loaded, so it finds its standard output already in the wanted state and the
    // test's own stays untouched.
    StartedRun(const std::vector<std::string>& args, Output output)
        : scratch_("records started.out", "") {
        const fs::path folder = fs::u8path(scratch_.path()).parent_path();
        outPath_ = folder / "out";
        errPath_ = folder / "err";
        const ArgumentVector argv(TARNWICK_CLI_PATH, args);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // -1 stands for no pipe, which the cleanup after the start relies on: it closes an end
        // just for Output::ClosedPipe.
        int pipeEnds[2] = {-1, -1};
        switch (output) {
        case Output::File:
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath_.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0600);
            break;
        case Output::ClosedPipe:
            // The reader is gone before the program starts: every write fails.
            if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
                throw std::runtime_error("cannot make a pipe");
            }
            ::close(pipeEnds[0]);
            // The copy made by dup2 does not carry the close-on-exec flag, so the program keeps
            // its standard output, while the original descriptor closes as it starts.
            posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
            break;
        case Output::FullDisk:
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/full", O_WRONLY, 0);
            break;
        case Output::Closed:
            // Leaves descriptor 1 free, so the next file or socket the program opens could be
            // given that number unless it takes care. AReportThatCannotBePrintedCostsNoRecord
            // depends on this.
            posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
            break;
        }
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath_.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // posix_spawn returns its error as a number. It is kept until the actions and the pipe's
        // end are released, and just then turned into an exception.
        const int failed =
            posix_spawn(&pid_, argv.program(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (pipeEnds[1] >= 0) {
            ::close(pipeEnds[1]);
        }
        if (failed != 0) {
            // An exception from the constructor means that the destructor does not run. That
            // matters, because pid_ may still be -1, and kill with -1 signals every process the
            // user may signal.
            throw std::runtime_error("cannot start tarnwick-cli");
        }
    }
    // Covers a test that leaves early through a failed ASSERT: the program is killed and then
    // waited for, so that no zombie remains. After wait() the number may already belong to another
    // process, hence the check of ended_.
    ~StartedRun() {
        if (!ended_) {
            ::kill(pid_, SIGKILL);
            waitForExit(pid_);
        }
    }
    StartedRun(const StartedRun&) = delete;
    StartedRun& operator=(const StartedRun&) = delete;

    // To be called before wait(): once the child has been collected, pid_ no longer stands for it.
    void signal(int number) { ::kill(pid_, number); }
    // Its exit status (128 + a signal that ended it), its outputs.
    ProgramRun wait() {
        ProgramRun run;
        // Waiting comes first, since the output files are complete just when the program has
        // ended. It can be done once per run, as the exit status is handed out a single time.
        run.exitStatus = waitForExit(pid_);
        ended_ = true;
        run.out = contentOf(outPath_);
        run.err = contentOf(errPath_);
        return run;
    }

private:
    // Its folder holds the two output files. Members are destroyed after the destructor's body, so
    // the child has ended before this one goes.
    TemporaryFile scratch_;
    fs::path outPath_;
    fs::path errPath_;
    pid_t pid_ = -1;
    bool ended_ = false;
};

std::string allRanges() {
    std::string rows = Header;
    // Gives each range a different scale, so that values swapped between ranges would show: range
    // 0 gets 1.5, range 1 gets 2.5, and so on up to RangeCount - 1.
    for (int range = 0; range < RangeCount; ++range) {
        rows += std::to_string(range) + "," + std::to_string(range + 1) + ".5,-0.25\n";
    }
    return rows;
}

// The records a run left, device records by their device (or host) and the
// summary, each read whole.
struct RunRecords {
    std::map<std::string, nlohmann::json> devices;
    // The file name of each record, under the same key as in devices. The tests use it to check
    // the reference in the summary and to read the raw file.
    std::map<std::string, std::string> names;
    // Stays null when the folder has no summary; callers ask is_object() before they read it.
    nlohmann::json summary;
};

RunRecords readRunRecords(const fs::path& folder) {
    RunRecords read;
    for (const auto& [name, text] : recordsIn(folder)) {
        // A file under any other name, such as one begun and not brought to its final name, fails
        // here. The emptiness check does the same for a record that was created and never filled.
        EXPECT_TRUE(name.ends_with(".json")) << "left in the folder: " << name;
        EXPECT_FALSE(text.empty()) << name;
        nlohmann::json record = readJson(text);
        if (record.at("record") == "summary") {
            EXPECT_TRUE(read.summary.is_null()) << "a second summary: " << name;
            read.summary = record;
            continue;
        }
        const auto device = record.at("device").is_null() ? record.at("host").get<std::string>()
                                                          : record.at("device").get<std::string>();
        read.names[device] = name;
        // The move has to come last, as device and the kind are read from record before it. A
        // second record for the same key would replace the first, so callers also check the number
        // of devices.
        read.devices[device] = std::move(record);
    }
    return read;
}

// A run stopped on request (Ctrl+C, SIGTERM, SIGHUP) keeps the record of the
// device under way, which says it was interrupted with the run's status,
// every range as the device printed it and the rest not sent; the summary
// comes last. A report that cannot be printed on top of it costs no record.
TEST(Records, AStopRequestKeepsTheRecordOfTheDeviceUnderWay) {
    struct Case {
        const char* name;
        int signal;
        bool fleet;
        Output output;
    };
    const std::vector<Case> cases = {
        {"Ctrl+C, a fleet", SIGINT, true, Output::File},
        {"SIGTERM, a fleet", SIGTERM, true, Output::File},
        {"SIGHUP, a fleet whose reader is gone", SIGHUP, true, Output::ClosedPipe},
        {"SIGTERM, a single write", SIGTERM, false, Output::File},
        {"SIGHUP, a single write to /dev/full", SIGHUP, false, Output::FullDisk},
    };
    // Every range is in the file, so there is always something left to send when the run is
    // stopped after the first few.
    const TemporaryFile file("records stopped.csv", allRanges());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Slow enough that the signal comes while the first device is written.
        SimulatedDevice first({"--delay-ms", "60"});
        SimulatedDevice second;
        const fs::path folder = freshRecordsFolder(std::string("stopped ") + c.name);
        const TemporaryFile fleet("records stopped fleet.csv",
                                  "device,host,file\nd0," + first.hostText() + "," + file.path() +
                                      "\nd1," + second.hostText() + "," + file.path() + "\n");
        std::vector<std::string> args = {"write", "--records", utf8(folder), "--operator", "lab"};
        if (c.fleet) {
            // One job at a time keeps d1 waiting while d0 is being written. With two, the second
            // device would have been started before the signal.
            args.insert(args.end(), {"--fleet", fleet.path(), "--jobs", "1"});
        } else {
            args.insert(args.end(),
                        {"--host", first.hostText(), "--device", "d0", "--json", file.path()});
        }
        StartedRun started(args, c.output);
        // Holds the signal back until the device has printed a line, so that the run is certainly
        // in the middle of its writing and not still starting.
        ASSERT_FALSE(first.waitForWrites(1).empty());
        started.signal(c.signal);
        const ProgramRun run = started.wait();
        // A stopped run ends with 5, but a report that could not be written takes over with 74.
        // The records below say 5 in both cases, because they tell of the writing and not of the
        // printing.
        EXPECT_EQ(run.exitStatus, c.output == Output::File ? 5 : 74) << run.err;
        // Both devices are stopped before their lines are read, so that the lists are final when
        // they are compared.
        first.stop();
        second.stop();
        const std::vector<std::string> lines = first.writes();
        ASSERT_GE(lines.size(), 1u);
        // Fewer lines than ranges shows that the stop came in time. The text of the unsent ranges
        // further down also needs at least one left over.
        ASSERT_LT(lines.size(), static_cast<std::size_t>(RangeCount));
        EXPECT_EQ(second.writes(), std::vector<std::string>{});

        const RunRecords records = readRunRecords(folder);
        ASSERT_EQ(records.devices.size(), 1u) << run.err;
        const nlohmann::json& record = records.devices.begin()->second;
        EXPECT_EQ(records.devices.begin()->first, "d0");
        EXPECT_EQ(record.at("outcome"), "interrupted");
        EXPECT_EQ(record.at("exitCode"), 5);
        EXPECT_EQ(record.at("status"), nullptr);
        EXPECT_EQ(record.at("firstError"), 0);
        // A single write leaves deviceOutcome null, which is what a default json value is. Both
        // branches are wrapped in json because the conditional needs one common type.
        EXPECT_EQ(record.at("deviceOutcome"),
                  c.fleet ? nlohmann::json("interrupted") : nlohmann::json());
        expectRangesAsTheDevicePrinted(record, lines);
        const nlohmann::json& ranges = record.at("ranges");
        ASSERT_EQ(ranges.size(), static_cast<std::size_t>(RangeCount));
        for (std::size_t range = 0; range < ranges.size(); ++range) {
            // The file lists the ranges in order from 0, so the lines received are a prefix of
            // them. With 3 lines, ranges 0 to 2 must be "written" and 3 to 7 "not-sent".
            EXPECT_EQ(ranges[range].at("kind"), range < lines.size() ? "written" : "not-sent")
                << range;
        }
        ASSERT_TRUE(records.summary.is_object()) << run.err;
        EXPECT_EQ(records.summary.at("exitCode"), 5);
        const nlohmann::json& entries = records.summary.at("devices");
        // The fleet's summary also lists d1, which was never started and has no record, so that
        // entry's record is null.
        ASSERT_EQ(entries.size(), c.fleet ? 2u : 1u);
        EXPECT_EQ(entries[0].at("outcome"), "interrupted");
        EXPECT_EQ(entries[0].at("record"), records.names.at("d0"));
        if (c.fleet) {
            EXPECT_EQ(entries[1].at("outcome"), "not started");
            EXPECT_EQ(entries[1].at("record"), nullptr);
        }

        if (c.output == Output::File && !c.fleet) {
            std::string report = run.out;
            EXPECT_EQ(report, contentOf(folder / records.names.at("d0")));
            EXPECT_NE(run.err.find(first.hostText() + ": stopped before every range was written; " +
                                   "written: 0"),
                      std::string::npos)
                << run.err;
        } else if (c.output == Output::File) {
            // The ranges after the last one taken, as one run.
            const std::size_t taken = lines.size();
            // taken is a count and therefore also the number of the first range not sent. With 3
            // taken the text is "ranges 3-7"; with 7 taken one is left, and it is given as "range
            // 7" with its name.
            const std::string unsent =
                taken + 1 == RangeCount
                    ? "range " + std::to_string(taken) + " (" + std::string(RangeNames[taken]) + ")"
                    : "ranges " + std::to_string(taken) + "-" + std::to_string(RangeCount - 1);
            EXPECT_TRUE(run.out.starts_with("d0  " + first.hostText() + "  interrupted: " + unsent +
                                            " not sent: stopped; write again\n"))
                << run.out;
        } else {
            EXPECT_NE(run.err.find("the report could not be written to standard output"),
                      std::string::npos)
                << run.err;
        }
    }
}

// Standard output that cannot be written fails the run (74) after every
// record was written: never a record lost with the report.
TEST(Records, AReportThatCannotBePrintedCostsNoRecord) {
    const TemporaryFile file("records unprinted.csv", Header + "0,1,0\n3,2,0\n");
    for (const Output output : {Output::ClosedPipe, Output::FullDisk, Output::Closed}) {
        for (const char* form : {"text", "json", "fleet"}) {
            SCOPED_TRACE(std::string(outputName(output)) + ", " + form);
            // The first slow, so that the second's line is printed while the
            // first's connection is open: with standard output closed, that
            // connection must not have taken its number.
            SimulatedDevice first({"--delay-ms", "40"});
            SimulatedDevice second;
            const TemporaryFile fleet("records unprinted fleet.csv",
                                      "device,host,file\nd0," + first.hostText() + "," +
                                          file.path() + "\nd1," + second.hostText() + "," +
                                          file.path() + "\n");
            const fs::path folder =
                freshRecordsFolder(std::string("unprinted ") + outputName(output) + " " + form);
            std::vector<std::string> args = {"write", "--records", utf8(folder)};
            // form is a const char pointer, so it is made a string first; comparing the pointers
            // would compare addresses and not the words.
            const bool isFleet = std::string(form) == "fleet";
            if (isFleet) {
                // Two jobs keep both connections open at once, which the closed output needs for
                // its test of descriptor numbers.
                args.insert(args.end(), {"--fleet", fleet.path(), "--jobs", "2"});
            } else {
                args.insert(args.end(), {"--host", first.hostText(), "--device", "d0"});
                if (std::string(form) == "json") {
                    args.push_back("--json");
                }
                args.push_back(file.path());
            }
            StartedRun started(args, output);
            const ProgramRun run = started.wait();
            // A program ended by the signal for a broken pipe would show here as 128 + 13 = 141,
            // so 74 also proves that it survived the failed write and chose its own status.
            EXPECT_EQ(run.exitStatus, 74) << run.err;
            // The whole of standard error is compared, so the outcome of the writing is still told
            // there once the report is lost, and nothing else is printed.
            EXPECT_EQ(run.err,
                      "tarnwick-cli: the report could not be written to standard output; " +
                          (isFleet ? std::string("2 devices: 2 written")
                                   : first.hostText() + ": written, 2 of 8 ranges in the file") +
                          "\n");
            first.stop();
            second.stop();
            const RunRecords records = readRunRecords(folder);
            ASSERT_EQ(records.devices.size(), isFleet ? 2u : 1u);
            expectRangesAsTheDevicePrinted(records.devices.at("d0"), first.writes());
            EXPECT_EQ(first.writes().size(), 2u);
            if (isFleet) {
                expectRangesAsTheDevicePrinted(records.devices.at("d1"), second.writes());
                EXPECT_EQ(second.writes().size(), 2u);
            }
            ASSERT_TRUE(records.summary.is_object());
            // The records keep the status of the writing, 0, although the process ends with 74:
            // they were complete before the report failed.
            EXPECT_EQ(records.summary.at("exitCode"), 0);
            EXPECT_EQ(records.summary.at("counts"), nlohmann::json({{"written", isFleet ? 2 : 1}}));
        }
    }
}

// A records folder that fills up: a record that cannot be completed is
// removed and named with the system's reason, no other device is started, and
// every record left is whole and agrees with its device. The folder is a
// small tmpfs in a mount namespace of the run's own.
TEST(Records, AFullFolderLeavesNoEmptyOrPartRecord) {
    constexpr int Devices = 6;
    // Held through pointers, so that the devices stay where they are while the vector grows.
    std::vector<std::unique_ptr<SimulatedDevice>> devices;
    const TemporaryFile file("records full.csv", allRanges());
    std::string rows = "device,host,file\n";
    for (int i = 0; i < Devices; ++i) {
        devices.push_back(std::make_unique<SimulatedDevice>());
        rows += "unit" + std::to_string(i) + "," + devices.back()->hostText() + "," + file.path() +
                "\n";
    }
    const TemporaryFile fleet("records full fleet.csv", rows);
    // An empty folder for the tmpfs to cover. tmpfs hands out whole pages, so with pages of 4 KiB
    // the 12k in the script are three of them, too few for six devices' records.
    const fs::path mountPoint = fs::u8path(fleet.path()).parent_path() / "small";
    fs::create_directories(mountPoint);
    const fs::path kept = freshRecordsFolder("full");
    // The records are copied out before the namespace and its tmpfs go.
    const std::string script = "mount -t tmpfs -o size=12k tarnwick \"$1\" || exit 100\n"
                               "folder=$1; kept=$2; shift 2\n"
                               "\"$@\"; status=$?\n"
                               "cp -a \"$folder/.\" \"$kept/\" || exit 101\n"
                               "exit $status\n";
    const TemporaryFile errors("records full.err", "");
    const fs::path output = fs::u8path(errors.path()).parent_path() / "out";
    // The word sh after the script becomes $0, the mount point $1 and the folder for the copies
    // $2; after shift 2, "$@" is the program's own command line. Private propagation keeps the
    // mount out of the rest of the system. Creating a mount namespace this way needs the matching
    // privilege.
    const int status = runProcess("/usr/bin/unshare",
                                  {"--mount", "--propagation", "private", "/bin/sh", "-c", script,
                                   "sh", utf8(mountPoint), utf8(kept), TARNWICK_CLI_PATH, "write",
                                   "--fleet", fleet.path(), "--jobs", "1", "--operator", "lab",
                                   "--records", utf8(mountPoint)},
                                  {output, fs::u8path(errors.path())}, std::chrono::seconds(60));
    const std::string err = contentOf(fs::u8path(errors.path()));
    // The script passes the program's own status through. 100 or 101 here would mean that the
    // mount or the copying failed, not the program.
    EXPECT_EQ(status, 74) << err;

    const RunRecords records = readRunRecords(kept);
    std::size_t named = 0;
    // The loop follows the fleet's order, which with --jobs 1 is also the order of writing. Once a
    // record is lost this stays true, and no later device may have a record or lines.
    bool stopped = false;
    for (int i = 0; i < Devices; ++i) {
        const std::string name = "unit" + std::to_string(i);
        SCOPED_TRACE(name);
        devices[i]->stop();
        const std::vector<std::string> lines = devices[i]->writes();
        const std::string lost =
            "tarnwick-cli: cannot write the record " + utf8(mountPoint) + "/" + name + "-";
        // Three cases: a record, which must agree with a fully written device; lines without a
        // record, which is the one that was lost; neither, which is allowed just after that loss.
        if (records.devices.count(name) != 0) {
            EXPECT_FALSE(stopped) << "a device started after a record was lost";
            expectRangesAsTheDevicePrinted(records.devices.at(name), lines);
            EXPECT_EQ(lines.size(), static_cast<std::size_t>(RangeCount));
        } else if (!lines.empty()) {
            // The search for the reason starts where the lost record is named, so a reason printed
            // earlier for something else does not count.
            const std::size_t at = err.find(lost);
            ASSERT_NE(at, std::string::npos) << err;
            EXPECT_NE(err.find(": No space left on device", at), std::string::npos) << err;
            ++named;
            stopped = true;
        } else {
            EXPECT_TRUE(stopped) << "a device neither written nor stopped";
        }
    }
    // The folder held some records and not all: both paths were taken.
    EXPECT_GE(records.devices.size(), 1u);
    // Exactly one: the first record that cannot be completed ends the starting of devices, so a
    // second cannot be lost.
    EXPECT_EQ(named, 1u) << err;
    // Whether the summary still fits depends on the space the last record left, so both endings
    // are accepted: a whole summary that lists all six devices, or a message that names it as not
    // written.
    if (records.summary.is_object()) {
        EXPECT_EQ(records.summary.at("devices").size(), static_cast<std::size_t>(Devices));
    } else {
        EXPECT_NE(err.find("cannot write the record " + utf8(mountPoint) + "/summary-"),
                  std::string::npos)
            << err;
    }
}
#endif

} // namespace
} // namespace tarnwick
