// The chain of a records folder, through the program: records written by
// real runs against simulated devices, then tampered with, each tampering
// named by verify; and two fleet runs into one folder at once, every chain
// whole.
#include "ProcessRun.h"
#include "ProgramRun.h"
#include "ReadJson.h"
#include "Sha256.h"
#include "SimulatedDevice.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <thread>
#include <utility>

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

// The tamperings below search written records for range 0's scale text, 1.5, and edit it in place,
// so this row and those searches must change together.
const std::string Calibration = "range,scale,offset\n0,1.5,0\n3,0.999,0.001\n";

// Scratch folders lie outside RECORDS_FOLDER, whose every .json file the
// schema's check reads: these hold files that are not records on purpose.

// The records of device `device` in the folder, in their chain's order.
std::vector<std::string> chainOf(const fs::path& folder, const std::string& device) {
    // The sequence number comes first in each pair, so the sort goes by place in the chain and by
    // file name only on a tie. The sort is needed because a directory iterator gives entries in no
    // specified order.
    std::vector<std::pair<std::uint64_t, std::string>> places;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const std::string name = utf8(entry.path().filename());
        if (!name.ends_with(".json")) {
            continue;
        }
        const nlohmann::json record = readJson(contentOf(entry.path()));
        // A folder also holds summary records. The kind is tested first, so the device field is
        // looked up only in device records, where at() will not throw for want of it.
        if (record.at("record") == "device" && record.at("device") == device) {
            places.emplace_back(record.at("chain").at("sequence").get<std::uint64_t>(), name);
        }
    }
    std::sort(places.begin(), places.end());
    std::vector<std::string> names;
    for (const auto& [sequence, name] : places) {
        names.push_back(name);
    }
    return names;
}

void writeRuns(const SimulatedDevice& device, const fs::path& folder, const fs::path& file,
               int runs) {
    // Each turn is a process of its own that adds one record to the chain of device d. A failed
    // ASSERT leaves only this helper, not the test that called it, so callers check the chain's
    // length afterwards.
    for (int i = 0; i < runs; ++i) {
        const ProgramRun run = runCli({"write", "--host", device.hostText(), "--device", "d",
                                       "--records", utf8(folder), utf8(file)});
        ASSERT_EQ(run.exitStatus, 0) << run.err;
    }
}

using Findings = std::set<std::pair<std::string, std::string>>;

// verify --json: its status, and each finding as its file and its word.
std::pair<int, Findings> verify(const fs::path& folder, nlohmann::json* report = nullptr) {
    const ProgramRun run = runCli({"verify", "--json", utf8(folder)});
    const nlohmann::json json = readJson(run.out);
    // A set makes the order of the findings irrelevant and folds exact repeats into one, while a
    // file named with two different words keeps both entries.
    Findings findings;
    for (const nlohmann::json& finding : json.at("findings")) {
        findings.emplace(finding.at("file"), finding.at("finding"));
    }
    if (report != nullptr) {
        *report = json;
    }
    return {run.exitStatus, findings};
}

// Waits for the next second of the clock, which the records' names carry.
void nextSecond() {
    using namespace std::chrono;
    // Both readings are cut to whole seconds, so the wait ends at the next tick rather than after
    // a full second: started at 10.95, it returns soon after 11.00.
    const auto start = duration_cast<seconds>(system_clock::now().time_since_epoch());
    while (duration_cast<seconds>(system_clock::now().time_since_epoch()) == start) {
        std::this_thread::sleep_for(milliseconds(20));
    }
}

// Builds one sound chain of three records, proves that verify accepts it, then applies each
// tampering to a fresh copy. The base itself is never altered, so every case starts from the same
// state and the last checks can use it as the untouched control.
TEST(Chain, EachTamperingIsNamedByVerify) {
    SimulatedDevice device;
    const fs::path input = scratchFolder("chain", "input");
    writeFile(input / "cal.csv", Calibration);
    // The untouched chain, in RECORDS_FOLDER for the schema's check.
    const fs::path base = freshRecordsFolder("chain-base");
    writeRuns(device, base, input / "cal.csv", 3);
    // Without this wait a record of the other folder could bear the same name as one in the base,
    // and copying it in later would fail on an existing file instead of adding a record.
    nextSecond();
    // Another folder's chain of the same device, its names its own.
    const fs::path other = scratchFolder("chain", "other");
    writeRuns(device, other, input / "cal.csv", 2);
    const std::vector<std::string> d = chainOf(base, "d");
    const std::vector<std::string> o = chainOf(other, "d");
    // These lengths guard the fixed indexes used below, up to d[2] and o[1], and stop the test
    // here if a run inside writeRuns failed.
    ASSERT_EQ(d.size(), 3u);
    ASSERT_EQ(o.size(), 2u);

    nlohmann::json report;
    const auto [status, findings] = verify(base, &report);
    EXPECT_EQ(status, 0) << report.dump(2);
    EXPECT_TRUE(findings.empty());
    // Each chain's head: the device's last record and the last summary.
    ASSERT_EQ(report.at("chains").size(), 2u);
    const nlohmann::json& head = report.at("chains").at(0);
    EXPECT_EQ(head.at("device"), "d");
    EXPECT_EQ(head.at("records"), 3);
    EXPECT_EQ(head.at("head"), d.back());
    // The hash is taken over the file's bytes as stored, not over the parsed JSON, so even a
    // change of layout would alter it.
    EXPECT_EQ(head.at("sha256"), sha256Hex(contentOf(base / d.back())));
    EXPECT_EQ(report.at("chains").at(1).at("chain"), "summary");
    // Each run closes with a summary of its own, so three single-device runs give a summary chain
    // of three.
    EXPECT_EQ(report.at("chains").at(1).at("records"), 3);
    ProgramRun text = runCli({"verify", utf8(base)});
    EXPECT_EQ(text.exitStatus, 0);
    // Windows ends lines with CR LF; dropping the CR lets the expected line, which ends in a bare
    // line feed, match on every platform.
    std::erase(text.out, '\r');
    EXPECT_NE(text.out.find("device d: 3 records, head " + sha256Hex(contentOf(base / d.back())) +
                            " " + d.back() + "\n"),
              std::string::npos)
        << text.out;

    struct Tampering {
        std::string name;
        // Tampers with the folder; returns what verify must name.
        std::function<Findings(const fs::path&)> apply;
    };
    // The lambdas hold d, o and the other folder by reference, so they must run before that folder
    // is removed at the end of the test.
    const std::vector<Tampering> tamperings = {
        {"one byte edited",
         [&](const fs::path& folder) {
             std::string content = contentOf(folder / d[1]);
             const std::size_t at = content.find("\"scaleText\": \"1.5\"");
             // Offset 15 from the match is the point in 1.5, so the text becomes 165: one byte
             // differs, the length stays and the file is still valid JSON. If the search found
             // nothing, npos + 15 would wrap to 14 and change an unrelated byte.
             content[at + 15] = '6';
             writeFile(folder / d[1], content);
             return Findings{{d[1], "edited"}};
         }},
        {"the last record edited, which only its run's summary names",
         [&](const fs::path& folder) {
             std::string content = contentOf(folder / d[2]);
             const std::size_t at = content.find("\"scaleText\": \"1.5\"");
             content[at + 15] = '7';
             writeFile(folder / d[2], content);
             return Findings{{d[2], "edited"}};
         }},
        {"a record removed",
         [&](const fs::path& folder) {
             // The gap in the chain, and the record its run's summary names.
             fs::remove(folder / d[1]);
             return Findings{{d[2], "removed"}, {d[1], "removed"}};
         }},
        {"two swapped",
         [&](const fs::path& folder) {
             // The first record is kept in memory because the next line overwrites its file. Both
             // records survive byte for byte, each under the other's name, which is why the
             // expected word is reordered and not edited.
             const std::string first = contentOf(folder / d[0]);
             writeFile(folder / d[0], contentOf(folder / d[1]));
             writeFile(folder / d[1], first);
             return Findings{{d[0], "reordered"}, {d[1], "reordered"}};
         }},
        {"one copied in from another folder",
         [&](const fs::path& folder) {
             fs::copy_file(other / o[1], folder / o[1]);
             return Findings{{o[1], "inserted"}};
         }},
        {"one forged with a chain field of its own",
         [&](const fs::path& folder) {
             // Claims the second place, after the first record, as written.
             nlohmann::json forged = readJson(contentOf(folder / d[1]));
             const std::string name = "d-20991231T235959Z.json";
             forged["operator"] = "somebody else";
             forged["chain"]["name"] = name;
             // The sequence number stays as copied from d[1], so two files now claim that place.
             // With its own name and the true hash of the first record filled in, the forgery
             // agrees with itself and with its predecessor.
             forged["chain"]["previous"] = sha256Hex(contentOf(folder / d[0]));
             writeFile(folder / name, forged.dump(2) + "\n");
             return Findings{{name, "inserted"}};
         }},
        {"its chain field taken out",
         [&](const fs::path& folder) {
             nlohmann::json stripped = readJson(contentOf(folder / d[2]));
             stripped.erase("chain");
             writeFile(folder / d[2], stripped.dump(2) + "\n");
             // One file earns two findings: it has no chain field any more, and its bytes no
             // longer match what was recorded of it.
             return Findings{{d[2], "unchained"}, {d[2], "edited"}};
         }},
        {"a file that is not a record",
         [&](const fs::path& folder) {
             // One stray has another extension and the other has the right extension but no
             // content; both must get the same word. No record is touched.
             writeFile(folder / "notes.txt", "checked by hand\n");
             writeFile(folder / "empty.json", "");
             return Findings{{"notes.txt", "not-a-record"}, {"empty.json", "not-a-record"}};
         }},
    };
    for (const Tampering& tampering : tamperings) {
        SCOPED_TRACE(tampering.name);
        const fs::path folder = scratchFolder("chain", "tampered");
        for (const fs::directory_entry& entry : fs::directory_iterator(base)) {
            // Only the copy is tampered with. The scratch folder's name is the same in each turn,
            // so it is removed at the end of the turn to keep one case's files out of the next.
            fs::copy_file(entry.path(), folder / entry.path().filename());
        }
        const Findings expected = tampering.apply(folder);
        const auto [tamperedStatus, named] = verify(folder);
        EXPECT_EQ(tamperedStatus, 12);
        EXPECT_EQ(named, expected);
        // compare and report read the folder still, and say it does not verify.
        const std::string warning = "warning: the records in " + utf8(folder) + " do not verify";
        // Stray files make verify exit with 12 like the other cases, yet leave the chains whole,
        // so compare and report must then stay silent. The comparison checks both directions, and
        // it depends on this exact title: renaming the entry in the list would flip the
        // expectation.
        const bool broken = tampering.name != "a file that is not a record";
        const ProgramRun compare = runCli({"compare", utf8(folder), utf8(other)});
        // The warning searched for includes the tampered folder's path, so a warning about the
        // other folder would not count.
        EXPECT_EQ(compare.err.find(warning) != std::string::npos, broken) << compare.err;
        const ProgramRun report = runCli({"report", utf8(folder)});
        EXPECT_EQ(report.err.find(warning) != std::string::npos, broken) << report.err;
        fs::remove_all(folder);
    }
    // The control for the loop above: on sound folders the word warning must not appear at all.
    const ProgramRun untouched = runCli({"compare", utf8(base), utf8(other)});
    EXPECT_EQ(untouched.err.find("warning"), std::string::npos) << untouched.err;
    const ProgramRun reported = runCli({"report", utf8(base)});
    EXPECT_EQ(reported.err.find("warning"), std::string::npos) << reported.err;
    fs::remove_all(other);
    fs::remove_all(input);
}

// Two threads each start three fleet runs one after another into the same folder, so separate
// processes compete for the next place in every chain.
TEST(Chain, TwoFleetRunsIntoOneFolderAtOnceKeepEveryChainWhole) {
    constexpr int RunsEach = 3;
    SimulatedDevice alpha;
    SimulatedDevice beta;
    SimulatedDevice gamma;
    const fs::path input = scratchFolder("chain", "fleet-input");
    writeFile(input / "cal.csv", Calibration);
    writeFile(input / "fleet.csv", "device,host,file\nalpha," + alpha.hostText() +
                                       ",cal.csv\nbeta," + beta.hostText() + ",cal.csv\ngamma," +
                                       gamma.hostText() + ",cal.csv\n");
    const fs::path folder = freshRecordsFolder("chain-fleets");
    // Each thread fills its own vector, so no lock is needed, and the statuses are judged only
    // after both have finished.
    const auto runs = [&](std::vector<int>& statuses) {
        for (int i = 0; i < RunsEach; ++i) {
            statuses.push_back(runCli({"write", "--fleet", utf8(input / "fleet.csv"), "--records",
                                       utf8(folder), "--jobs", "3"})
                                   .exitStatus);
        }
    };
    std::vector<int> first;
    std::vector<int> second;
    // std::thread copies its arguments, so std::ref is needed for the statuses to land in second
    // itself.
    std::thread other(runs, std::ref(second));
    runs(first);
    // The join must come before second is read and before verify looks at the folder, or runs
    // could still be writing.
    other.join();
    EXPECT_EQ(first, std::vector<int>(RunsEach, 0));
    EXPECT_EQ(second, std::vector<int>(RunsEach, 0));

    nlohmann::json report;
    const auto [status, findings] = verify(folder, &report);
    EXPECT_EQ(status, 0) << report.dump(2);
    EXPECT_TRUE(findings.empty());
    // Three device chains and the one summary chain that all the fleet runs share.
    ASSERT_EQ(report.at("chains").size(), 4u);
    for (const nlohmann::json& chain : report.at("chains")) {
        // Two threads of three runs make 6 records per device, and also 6 summaries, since a fleet
        // run writes one summary however many devices it has.
        EXPECT_EQ(chain.at("records"), 2 * RunsEach) << chain.dump();
    }
    // Each place of each chain held once.
    for (const char* device : {"alpha", "beta", "gamma"}) {
        std::set<std::uint64_t> places;
        for (const std::string& name : chainOf(folder, device)) {
            places.insert(
                readJson(contentOf(folder / name)).at("chain").at("sequence").get<std::uint64_t>());
        }
        // Two records that took the same place would collapse in the set and leave fewer than 6.
        // The highest place must be 6 as well, which rules out a skipped number such as 1, 2, 3,
        // 4, 5, 7.
        EXPECT_EQ(places.size(), 2u * RunsEach) << device;
        EXPECT_EQ(*places.rbegin(), 2u * RunsEach) << device;
    }
    fs::remove_all(input);
}

} // namespace
} // namespace tarnwick
