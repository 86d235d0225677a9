// compare on the records of real runs against simulated devices: the exact
// ranges that changed, ranges written in one run only or in neither, devices
// on one side, a single record against a folder, files in a folder passed
// over, and inputs that are not device records.
// The JSON reports stay under RECORDS_FOLDER for the schema's check, beside
// the runs' own records.
#include "DeviceFaults.h"
#include "Outcomes.h"
#include "ProcessRun.h"
#include "ProgramRun.h"
#include "RangeTable.h"
#include "ReadJson.h"
#include "RefusingPort.h"
#include "SimulatedDevice.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

// Runs the command-line program as its users do and checks what `compare` reports. Most tests
// first let `write` talk to simulated devices and keep the records it leaves, then give two sides,
// each a record file or a folder, to `compare`. Expected texts are put together from the devices'
// own addresses, which are known only once a device exists. The exit status is part of each check:
// 0 for no difference, 6 for differences, 7 for files passed over, 1 for a side that cannot be
// used and 64 for wrong arguments. Each test works in folders of its own name, so one test's
// records do not enter another's comparison.
const std::string FleetHeader = "device,host,file\n";

// Every range, scale 1 and offset 0 but where `changed` says otherwise.
std::string calibration(const std::map<int, std::string>& changed = {}) {
    // The header must match the columns of the rows below: a value in `changed` holds scale and
    // offset as one text, comma included.
    std::string rows = "range,scale,offset\n";
    for (int range = 0; range < RangeCount; ++range) {
        // The entry {3, "1.0025,0"} gives the row "3,1.0025,0"; a range without an entry gives
        // "N,1,0". A key outside 0 to RangeCount - 1 is never looked up and changes nothing.
        const auto it = changed.find(range);
        rows += std::to_string(range) + "," + (it == changed.end() ? "1,0" : it->second) + "\n";
    }
    return rows;
}

// Writes a fleet of (name, host, file) rows into `records`, the files in `input`.
void runFleet(const fs::path& input, const std::string& fleetName,
              const std::vector<std::array<std::string, 3>>& devices, const fs::path& records,
              int expectedStatus) {
    std::string fleet = FleetHeader;
    for (const auto& [name, host, file] : devices) {
        fleet += name + "," + host + "," + file + "\n";
    }
    // The fleet goes into the same folder as the calibration files, which its rows name without a
    // path.
    writeFile(input / fleetName, fleet);
    const ProgramRun run = runCli(
        {"write", "--fleet", utf8(input / fleetName), "--records", utf8(records), "--jobs", "3"});
    // The expected status is a parameter because a run with an unreachable device or refused
    // ranges still leaves records worth comparing. A failed ASSERT ends only this helper, not the
    // test that called it, so failures reported after this one may follow from it.
    ASSERT_EQ(run.exitStatus, expectedStatus) << run.out << run.err;
}

// Takes its text by value and returns the changed copy, so the run's own output stays as it came.
// Without this the exact comparisons, written with a bare \n, would fail where the platform's text
// output ends lines with \r\n.
std::string withoutCr(std::string text) {
    std::erase(text, '\r');
    return text;
}

// Two runs of one fleet whose only change is range 3's scale for one device.
TEST(Compare, TwoFleetRunsThatDifferInOneRangeOfOneDevice) {
    // The devices live through both fleet runs, so each has one address in the old and the new
    // records. With two addresses the heading would read "old -> new", as the test of a single
    // record against a folder expects.
    SimulatedDevice alpha;
    SimulatedDevice beta;
    SimulatedDevice gamma;
    const fs::path input = freshRecordsFolder("compare-fleet-input");
    writeFile(input / "all.csv", calibration());
    // Only range 3's row differs from all.csv, and only beta is given this file in the second run,
    // so one device with one range is all that may be reported.
    writeFile(input / "beta.csv", calibration({{3, "1.0025,0"}}));
    const fs::path before = freshRecordsFolder("compare-fleet-old");
    const fs::path after = freshRecordsFolder("compare-fleet-new");
    runFleet(input, "old.csv",
             {{{"alpha", alpha.hostText(), "all.csv"},
               {"beta", beta.hostText(), "all.csv"},
               {"gamma", gamma.hostText(), "all.csv"}}},
             before, 0);
    runFleet(input, "new.csv",
             {{{"alpha", alpha.hostText(), "all.csv"},
               {"beta", beta.hostText(), "beta.csv"},
               {"gamma", gamma.hostText(), "all.csv"}}},
             after, 0);

    const ProgramRun run = runCli({"compare", utf8(before), utf8(after)});
    // Status 6 means that the comparison worked and found a difference, which is why standard
    // error must be empty.
    EXPECT_EQ(run.exitStatus, 6) << run.err;
    EXPECT_EQ(run.err, "");
    // The hex is the double's bit pattern. 1.0025 has no exact double: its fraction in hex is
    // 00a3d70a3d70a3d..., of which 13 digits fit, and the next digit, 3, rounds down, giving
    // 3ff00a3d70a3d70a. The offset is 0 in both runs and so is not mentioned.
    EXPECT_EQ(withoutCr(run.out),
              "beta  " + beta.hostText() +
                  "\n"
                  "  range 3 (±5 V): scale 1 (3ff0000000000000) -> 1.0025 (3ff00a3d70a3d70a)\n"
                  "2 of 3 devices identical.\n");

    const ProgramRun json = runCli({"compare", "--json", utf8(before), utf8(after)});
    EXPECT_EQ(json.exitStatus, 6) << json.err;
    // Kept beside the new records, where a later compare passes over it.
    writeFile(after / "compare.json", withoutCr(json.out));
    const nlohmann::json report = readJson(json.out);
    EXPECT_EQ(report.at("record"), "compare");
    EXPECT_EQ(report.at("old"), utf8(before));
    // Identical devices are only counted here; `devices` lists those that differ.
    EXPECT_EQ(report.at("identical"), 2);
    // An ASSERT and not an EXPECT: indexing a const JSON array past its end is undefined, so the
    // test must stop before [0] if the list is empty.
    ASSERT_EQ(report.at("devices").size(), 1u);
    const nlohmann::json& device = report.at("devices")[0];
    EXPECT_EQ(device.at("device"), "beta");
    EXPECT_EQ(device.at("old").at("host"), beta.hostText());
    ASSERT_EQ(device.at("ranges").size(), 1u);
    const nlohmann::json& range = device.at("ranges")[0];
    EXPECT_EQ(range.at("range"), 3);
    EXPECT_EQ(range.at("written"), "both");
    // `changed` names the fields that differ, so "offset" must be missing although both sides
    // carry an offset.
    EXPECT_EQ(range.at("changed"), nlohmann::json::array({"scale"}));
    EXPECT_EQ(range.at("old").at("scaleText"), "1");
    EXPECT_EQ(range.at("new").at("scaleText"), "1.0025");
    EXPECT_EQ(range.at("new").at("scaleBits"), "3ff00a3d70a3d70a");
    EXPECT_EQ(range.at("new").at("offsetBits"), "0000000000000000");
    EXPECT_EQ(range.at("new").at("kind"), "written");

    // A run against itself, its comparison beside it: nothing differs.
    const ProgramRun same = runCli({"compare", utf8(after), utf8(after)});
    // The status is 0 and not 7: the comparison kept in this folder does not count as an
    // unreadable file, unlike the stray .json files of a later test.
    EXPECT_EQ(same.exitStatus, 0) << same.err;
    EXPECT_EQ(withoutCr(same.out), "3 of 3 devices identical.\n");
}

// Two runs in which one shared calibration file changed for three devices and
// one device was never reached: one block names the three, one line the
// device never reached.
TEST(Compare, DevicesThatChangedAlikeShareOneBlock) {
    SimulatedDevice alpha;
    SimulatedDevice beta;
    SimulatedDevice gamma;
    SimulatedDevice delta;
    // Gives epsilon an address at which no device answers, the same one for both runs.
    const RefusingPort nowhere;
    const fs::path input = freshRecordsFolder("compare-alike-input");
    writeFile(input / "all.csv", calibration());
    writeFile(input / "shared.csv", calibration({{3, "1.0025,0"}, {5, "1,0.0005"}}));
    // beta gets the change to range 3 but not the one to range 5. Sharing part of a change must
    // not bring a device into the common block.
    writeFile(input / "own.csv", calibration({{3, "1.0025,0"}}));
    const fs::path before = freshRecordsFolder("compare-alike-old");
    const fs::path after = freshRecordsFolder("compare-alike-new");
    const std::string all = "all.csv";
    // Status 2 is expected of both runs because epsilon is not reached; the other four devices are
    // written all the same.
    runFleet(input, "old.csv",
             {{{"alpha", alpha.hostText(), all},
               {"beta", beta.hostText(), all},
               {"delta", delta.hostText(), all},
               {"epsilon", nowhere.hostText(), all},
               {"gamma", gamma.hostText(), all}}},
             before, 2);
    runFleet(input, "new.csv",
             {{{"alpha", alpha.hostText(), "shared.csv"},
               {"beta", beta.hostText(), "own.csv"},
               {"delta", delta.hostText(), "shared.csv"},
               {"epsilon", nowhere.hostText(), all},
               {"gamma", gamma.hostText(), "shared.csv"}}},
             after, 2);

    const ProgramRun run = runCli({"compare", utf8(before), utf8(after)});
    EXPECT_EQ(run.exitStatus, 6) << run.err;
    const std::string scale3 =
        "  range 3 (±5 V): scale 1 (3ff0000000000000) -> 1.0025 (3ff00a3d70a3d70a)\n";
    // Blocks follow the name of their first device: alpha's block comes before beta's although it
    // also holds delta and gamma. The shared block gives names without addresses, a block for one
    // device gives its address. The one identical device is epsilon, since the other four changed
    // and neither run sent it anything. As for the bits, 0.0005 is 1.024 times 2^-11, so the
    // exponent field is 1023 - 11 = 1012, or 3f4 in hex.
    EXPECT_EQ(withoutCr(run.out),
              "3 devices alike: alpha, delta, gamma\n" + scale3 +
                  "  range 5 (±2 V): offset 0 (0000000000000000) -> 0.0005 (3f40624dd2f1a9fc)\n"
                  "beta  " +
                  beta.hostText() + "\n" + scale3 + "epsilon  " + nowhere.hostText() +
                  "  not reached in either run; nothing was sent\n"
                  "1 of 5 devices identical.\n");

    // The JSON keeps one entry per device.
    const ProgramRun json = runCli({"compare", "--json", utf8(before), utf8(after)});
    EXPECT_EQ(json.exitStatus, 6) << json.err;
    writeFile(freshRecordsFolder("compare-reports-alike") / "alike.json", withoutCr(json.out));
    const nlohmann::json report = readJson(json.out);
    std::vector<std::string> names;
    for (const nlohmann::json& device : report.at("devices")) {
        names.push_back(device.at("device").get<std::string>());
    }
    // The names are in order and not grouped as in the text: beta stands between alpha and delta.
    // epsilon is missing here because it did not change; it is the one entry of
    // `writtenInNeither`.
    EXPECT_EQ(names, (std::vector<std::string>{"alpha", "beta", "delta", "gamma"}));
    EXPECT_EQ(report.at("writtenInNeither").size(), 1u);
}

// A single write's record against a later fleet's folder: the device met a
// refusing device (the fault table's) at a new address, and another device is
// new.
TEST(Compare, ASingleRecordAgainstAFolderWithRefusedRangesAndANewDevice) {
    // Looks the fault up by its name and dereferences the result at once, so the table must hold
    // an entry of exactly this name. Its `deviceArgs` start the simulated device and its `kinds`
    // say what becomes of each range, so the expected text follows the table.
    const UpdateFault& refusing =
        *std::find_if(updateFaults().begin(), updateFaults().end(),
                      [](const UpdateFault& fault) { return fault.name == "fails chosen ranges"; });
    // Stands for alpha in the old record only. The later fleet reaches alpha at `refused`, another
    // simulated device, which is how the address changes.
    SimulatedDevice first;
    const fs::path input = freshRecordsFolder("compare-single-input");
    writeFile(input / "all.csv", calibration());
    writeFile(input / "fewer.csv", "range,scale,offset\n0,1,0\n");
    // With --json the record comes on standard output and the test stores it itself. The name
    // given by --device is what pairs this record with the fleet's row "alpha", not the address,
    // which differs.
    const ProgramRun single = runCli({"write", "--host", first.hostText(), "--device", "alpha",
                                      "--json", utf8(input / "all.csv")});
    ASSERT_EQ(single.exitStatus, 0) << single.err;
    const fs::path singleFolder = freshRecordsFolder("compare-single-old");
    const fs::path record = singleFolder / "alpha.json";
    writeFile(record, withoutCr(single.out));

    SimulatedDevice refused(refusing.deviceArgs);
    SimulatedDevice delta;
    const fs::path after = freshRecordsFolder("compare-single-new");
    // Status 3 comes from the ranges alpha's device refuses; delta is written without trouble.
    runFleet(input, "fleet.csv",
             {{{"alpha", refused.hostText(), "all.csv"}, {"delta", delta.hostText(), "fewer.csv"}}},
             after, 3);

    // Both addresses stand in the heading because they differ between the sides.
    std::string expected = "alpha  " + first.hostText() + " -> " + refused.hostText() + "\n";
    for (std::size_t range = 0; range < refusing.kinds.size(); ++range) {
        // Only the ranges that the new device refused get a line. The others were written with the
        // same values by both runs, and equal ranges are not printed.
        if (refusing.kinds[range] != WriteKind::Written) {
            expected += "  range " + std::to_string(range) + " (" + std::string(RangeNames[range]) +
                        "): written in the old run only (old: written, new: refused)\n";
        }
    }
    // A device on one side gets a single line without its ranges, and it does not count as
    // identical: alpha differs, delta has no counterpart, so 0 of 2.
    expected +=
        "delta  " + delta.hostText() + "  only in the new records\n0 of 2 devices identical.\n";
    const ProgramRun run = runCli({"compare", utf8(record), utf8(after)});
    EXPECT_EQ(run.exitStatus, 6) << run.err;
    EXPECT_EQ(withoutCr(run.out), expected);

    // The other way round, as JSON: the new device is now only in the old side.
    const ProgramRun json = runCli({"compare", "--json", utf8(after), utf8(record)});
    EXPECT_EQ(json.exitStatus, 6) << json.err;
    writeFile(freshRecordsFolder("compare-reports-single") / "single.json", withoutCr(json.out));
    const nlohmann::json report = readJson(json.out);
    ASSERT_EQ(report.at("devices").size(), 2u);
    const nlohmann::json& newDevice = report.at("devices")[1];
    EXPECT_EQ(newDevice.at("device"), "delta");
    // The side without a record is present as null rather than left out, and `ranges` is an empty
    // array, so a reader finds the same keys for each device.
    EXPECT_TRUE(newDevice.at("new").is_null());
    EXPECT_EQ(newDevice.at("old").at("host"), delta.hostText());
    EXPECT_EQ(newDevice.at("ranges"), nlohmann::json::array());
    const nlohmann::json& refusedRange = report.at("devices")[0].at("ranges")[0];
    // After the swap the range was written by the new side only. `changed` is empty because with
    // values written on one side there is no pair of fields to compare.
    EXPECT_EQ(refusedRange.at("written"), "new");
    EXPECT_EQ(refusedRange.at("old").at("kind"), "refused");
    EXPECT_EQ(refusedRange.at("changed"), nlohmann::json::array());
}

// A device that refuses some ranges, its run against itself: the ranges
// neither run wrote are one note, not a difference.
TEST(Compare, ARunAgainstItselfIsIdenticalWithTheRangesNeitherWroteAsANote) {
    const UpdateFault& refusing =
        *std::find_if(updateFaults().begin(), updateFaults().end(),
                      [](const UpdateFault& fault) { return fault.name == "fails chosen ranges"; });
    SimulatedDevice refused(refusing.deviceArgs);
    SimulatedDevice plain;
    const fs::path input = freshRecordsFolder("compare-itself-input");
    writeFile(input / "all.csv", calibration());
    const fs::path records = freshRecordsFolder("compare-itself");
    // The run ends with 3 for alpha's refused ranges, yet comparing its records with themselves
    // must end with 0: a refusal is the write's failure, not a difference.
    runFleet(input, "fleet.csv",
             {{{"alpha", refused.hostText(), "all.csv"}, {"beta", plain.hostText(), "all.csv"}}},
             records, 3);

    std::string note;
    std::vector<int> unwritten;
    for (std::size_t range = 0; range < refusing.kinds.size(); ++range) {
        if (refusing.kinds[range] != WriteKind::Written) {
            // Builds one line for all such ranges: the first carries the heading, later ones a
            // comma. With ranges 1 and 4 unwritten it would read "note: written in neither run:
            // range 1 (...) (...), range 4 (...) (...)".
            note += std::string(note.empty() ? "  note: written in neither run: " : ", ") +
                    "range " + std::to_string(range) + " (" + std::string(RangeNames[range]) +
                    ") (old: refused, new: refused)";
            unwritten.push_back(static_cast<int>(range));
        }
    }
    // Keeps the test meaningful: if the fault refused no range there would be no note to look for.
    ASSERT_FALSE(unwritten.empty());
    const ProgramRun run = runCli({"compare", utf8(records), utf8(records)});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // alpha is named for the note and still counted, hence 2 of 2.
    EXPECT_EQ(withoutCr(run.out),
              "alpha  " + refused.hostText() + "\n" + note + "\n2 of 2 devices identical.\n");

    const ProgramRun json = runCli({"compare", "--json", utf8(records), utf8(records)});
    EXPECT_EQ(json.exitStatus, 0) << json.err;
    writeFile(freshRecordsFolder("compare-reports-itself") / "itself.json", withoutCr(json.out));
    const nlohmann::json report = readJson(json.out);
    EXPECT_EQ(report.at("identical"), 2);
    // alpha must not appear among the differing devices; its unwritten ranges stand in
    // `writtenInNeither` instead.
    EXPECT_EQ(report.at("devices"), nlohmann::json::array());
    EXPECT_EQ(report.at("exitCode"), 0);
    ASSERT_EQ(report.at("writtenInNeither").size(), 1u);
    const nlohmann::json& noted = report.at("writtenInNeither")[0];
    EXPECT_EQ(noted.at("device"), "alpha");
    std::vector<int> listed;
    for (const nlohmann::json& range : noted.at("ranges")) {
        listed.push_back(range.at("range").get<int>());
        EXPECT_EQ(range.at("old").at("kind"), "refused");
        EXPECT_EQ(range.at("new").at("kind"), "refused");
    }
    // Compares the whole lists, so a missing range, an extra one or another order than the
    // ascending one fails.
    EXPECT_EQ(listed, unwritten);
}

// Files in a records folder that are not records, as a full disk or another
// program leaves them: each is named with what is wrong and passed over, the
// rest is compared, and the status says that files were passed over.
TEST(Compare, FilesInAFolderThatAreNotRecordsArePassedOver) {
    SimulatedDevice device;
    const fs::path input = freshRecordsFolder("compare-passed-input");
    writeFile(input / "all.csv", calibration());
    const fs::path good = freshRecordsFolder("compare-passed-good");
    runFleet(input, "fleet.csv", {{{"alpha", device.hostText(), "all.csv"}}}, good, 0);
    // Outside RECORDS_FOLDER, whose every .json file the schema's check reads.
    const fs::path mixed = fs::temp_directory_path() /
                           ("tarnwick-compare-passed-" + std::to_string(currentProcessId()));
    // The folder's name carries the process id, which keeps test processes running at the same
    // time apart. An id can come round again, so anything left under this name goes first; a
    // missing folder is no error for remove_all.
    fs::remove_all(mixed);
    fs::create_directories(mixed);
    // Copies whatever the run left, not only alpha's record, so the mixed folder differs from the
    // good one by nothing but the files added below.
    for (const fs::directory_entry& entry : fs::directory_iterator(good)) {
        fs::copy_file(entry.path(), mixed / entry.path().filename());
    }
    struct Case {
        std::string name;
        std::string content;
        std::string message; // after "tarnwick-cli: PATH"
    };
    // In the order of their names, as they are read.
    const std::vector<Case> cases = {
        {"0-empty.json", "", ": empty: not a record"},
        {"1-other.json", "{\"name\": \"x\"}",
         ":1:1: not a record of tarnwick-cli: no \"record\" kind"},
        {"2-notes.json", "calibrated on Monday\n", ":1:1: expected a value"},
    };
    std::string expectedErr;
    // Writes each bad file and adds its line in the same pass, so `expectedErr` has the order of
    // `cases`. For the first that is "tarnwick-cli: PATH: empty: not a record; passed over".
    for (const Case& c : cases) {
        writeFile(mixed / c.name, c.content);
        expectedErr += "tarnwick-cli: " + utf8(mixed / c.name) + c.message + "; passed over\n";
    }
    // A text beside the records is no .json file and not read at all.
    writeFile(mixed / "README.txt", "not a record\n");

    // The bad files are on the new side first and then on the old; messages, status and result
    // must not depend on which.
    for (const auto& [old, current] : {std::pair{good, mixed}, std::pair{mixed, good}}) {
        const ProgramRun run = runCli({"compare", utf8(old), utf8(current)});
        // The devices are identical, yet the status is 7 and not 0, so a script that looks only at
        // the status learns that not everything was read.
        EXPECT_EQ(run.exitStatus, 7) << run.err;
        EXPECT_EQ(withoutCr(run.err), expectedErr);
        EXPECT_EQ(withoutCr(run.out), "1 of 1 device identical.\n");
    }
    const ProgramRun json = runCli({"compare", "--json", utf8(good), utf8(mixed)});
    EXPECT_EQ(json.exitStatus, 7) << json.err;
    writeFile(freshRecordsFolder("compare-reports-passed") / "passed.json", withoutCr(json.out));
    const nlohmann::json report = readJson(json.out);
    EXPECT_EQ(report.at("exitCode"), 7);
    EXPECT_EQ(report.at("identical"), 1);
    // Stops the test before the loop indexes `unreadable` by the positions of `cases`.
    ASSERT_EQ(report.at("unreadable").size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(report.at("unreadable")[i].at("file"), utf8(mixed / cases[i].name));
        // The JSON holds the bare message with its path, without the program's name in front or ";
        // passed over" behind, which belong to the text on standard error.
        EXPECT_EQ(report.at("unreadable")[i].at("error"),
                  utf8(mixed / cases[i].name) + cases[i].message);
    }
    fs::remove_all(mixed);
}

// Of two records of one device in a folder, the later by its start time
// stands for it, whatever the files are called.
TEST(Compare, AFolderTakesTheLatestRecordOfADevice) {
    SimulatedDevice device;
    const fs::path input = freshRecordsFolder("compare-latest-input");
    // 0.5 and 0.25 are exact in binary, and only range 2 is written, so the text replaced below
    // occurs in a known form.
    writeFile(input / "cal.csv", "range,scale,offset\n2,0.5,0.25\n");
    const ProgramRun run = runCli(
        {"write", "--host", device.hostText(), "--device", "d", "--json", utf8(input / "cal.csv")});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const std::string latest = withoutCr(run.out);
    std::string earlier = latest;
    // Changes the first match in `earlier` only; `latest` stays as the program wrote it. A text
    // that is not found fails the test here, since going on with an unchanged record would compare
    // two equal ones.
    const auto replace = [&](const std::string& from, const std::string& to) {
        const std::size_t at = earlier.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        earlier.replace(at, from.size(), to);
    };
    const std::string startField = "\"startTime\": \"";
    const std::size_t start = latest.find(startField);
    ASSERT_NE(start, std::string::npos);
    // The 20 characters are the length of a time such as 1999-12-31T23:59:59Z. The closing quote
    // stays outside the replaced part and so the JSON stays valid.
    replace(latest.substr(start, startField.size() + 20), startField + "1999-12-31T23:59:59Z");
    // Gives the older record a mark of its own: the same number in another spelling, by which the
    // comparisons below show which of the two records was taken.
    replace("\"offsetText\": \"0.25\"", "\"offsetText\": \"0.250\"");
    const fs::path folder = freshRecordsFolder("compare-latest");
    const fs::path alone = freshRecordsFolder("compare-latest-alone");
    // The earlier record sorts last by name.
    writeFile(folder / "a.json", latest);
    writeFile(folder / "z.json", earlier);
    writeFile(alone / "earlier.json", earlier);
    // a.json is the later record, so the folder must equal it. Had the folder taken z.json, the
    // last by name, the offset's text would differ and the status would be 6.
    const ProgramRun same = runCli({"compare", utf8(folder / "a.json"), utf8(folder)});
    EXPECT_EQ(same.exitStatus, 0) << same.out << same.err;
    const ProgramRun changed = runCli({"compare", utf8(alone / "earlier.json"), utf8(folder)});
    EXPECT_EQ(changed.exitStatus, 6) << changed.err;
    // The texts differ while the bits are the same, and that counts as a change. 0.25 is 2^-2, so
    // both sides show the exponent 1021, or 3fd in hex, and a zero fraction.
    EXPECT_EQ(withoutCr(changed.out), "d  " + device.hostText() +
                                          "\n  range 2 (0-5 V): offset 0.250 (3fd0000000000000) "
                                          "-> 0.25 (3fd0000000000000)\n0 of 1 device identical.\n");
}

// compare reads files only: a copy of the program with no device library
// beside it compares as the program does.
TEST(Compare, NeedsNoDeviceLibrary) {
    SimulatedDevice device;
    const fs::path folder = freshRecordsFolder("compare-alone");
    writeFile(folder / "cal.csv", "range,scale,offset\n5,2,0\n");
    const ProgramRun write = runCli({"write", "--host", device.hostText(), "--device", "d",
                                     "--json", utf8(folder / "cal.csv")});
    ASSERT_EQ(write.exitStatus, 0) << write.err;
    const std::string before = withoutCr(write.out);
    std::string after = before;
    const std::string scale = "\"scaleText\": \"2\"";
    // Needed before the replacement: replace throws when it is given the position of a failed
    // find.
    ASSERT_NE(after.find(scale), std::string::npos);
    // One record is made from the other by respelling a scale, so the comparison has a difference
    // to print without a second write.
    after.replace(after.find(scale), scale.size(), "\"scaleText\": \"2.0\"");
    writeFile(folder / "old.json", before);
    writeFile(folder / "new.json", after);

    const fs::path alone = fs::temp_directory_path() / "tarnwick-compare-alone";
    fs::remove_all(alone);
    fs::create_directories(alone);
    // Keeps the program's file name, with the extension that some platforms need to run it.
    const fs::path program = alone / fs::path(TARNWICK_CLI_PATH).filename();
    // Only the executable is copied. The write above used the program in its usual place, as this
    // copy is meant for comparing alone.
    fs::copy_file(TARNWICK_CLI_PATH, program);
    const ProgramRun run =
        runCliAt(utf8(program), {"compare", utf8(folder / "old.json"), utf8(folder / "new.json")});
    // By now the run has ended and its output is held in `run`, so the folder can go before the
    // checks. On Windows a program still running could not be deleted.
    fs::remove_all(alone);
    EXPECT_EQ(run.exitStatus, 6) << run.err;
    // 2 and 2.0 are the same double, 4000000000000000, so again only the spelling differs.
    EXPECT_EQ(withoutCr(run.out), "d  " + device.hostText() + "\n  range 5 (" +
                                      std::string(RangeNames[5]) +
                                      "): scale 2 (4000000000000000) -> 2.0 (4000000000000000)\n"
                                      "0 of 1 device identical.\n");
}

// A bad side names the file and what is wrong, prints nothing on standard
// output and ends with the bad file's status.
TEST(Compare, InputsThatAreNotDeviceRecordsAreRefused) {
    SimulatedDevice device;
    const fs::path input = freshRecordsFolder("compare-bad-input");
    writeFile(input / "cal.csv", "range,scale,offset\n0,1,0\n");
    const fs::path good = freshRecordsFolder("compare-bad-good");
    const ProgramRun write = runCli(
        {"write", "--host", device.hostText(), "--records", utf8(good), utf8(input / "cal.csv")});
    ASSERT_EQ(write.exitStatus, 0) << write.err;
    fs::path summary;
    std::string record;
    // Sorts the run's files by name: the summary begins with "summary-", names that begin with a
    // dot are passed over, and what remains is the record of the only device.
    for (const fs::directory_entry& entry : fs::directory_iterator(good)) {
        const std::string name = utf8(entry.path().filename());
        if (name.starts_with("summary-")) {
            summary = entry.path();
        } else if (!name.starts_with('.')) {
            record = contentOf(entry.path());
        }
    }
    // Both are used to build the cases below; with either one empty, the cases would test
    // something else than they say.
    ASSERT_FALSE(summary.empty());
    ASSERT_FALSE(record.empty());

    // Outside RECORDS_FOLDER: none of these is a record.
    const fs::path bad = fs::temp_directory_path() / "tarnwick-compare-bad";
    fs::remove_all(bad);
    // Also creates `bad` itself, which must exist before `badFile` writes into it.
    fs::create_directories(bad / "empty");
    fs::create_directories(bad / "stray");
    writeFile(bad / "stray" / "notes.json", "[]\n");
    // Writes the file and returns its path, so the table of cases creates its own files while it
    // is being built.
    const auto badFile = [&](const std::string& name, const std::string& content) {
        writeFile(bad / name, content);
        return utf8(bad / name);
    };
    // Cuts inside a value: of the 16 characters, 11 are the quoted name, 3 are the colon, the
    // space and the opening quote, and 2 are the first digits of the bits.
    const std::string cut = record.substr(0, record.find("\"scaleBits\"") + 16);
    // Both texts are 10 characters long, so positions in the rest of the record do not move. The
    // calibration holds only range 0, and 8 is the first number past the last range, 7.
    const std::string rangeEight = [&] {
        std::string text = record;
        text.replace(text.find("\"range\": 0"), 10, "\"range\": 8");
        return text;
    }();
    struct Case {
        std::string path;
        std::string message; // after "tarnwick-cli: PATH"
    };
    // Positions are line and column counted from 1: in the case of the trailing comma, the comma
    // is character 20 and the brace after it, where a name should stand, is 21. The UTF-16 text is
    // given its length, 4, because its last byte is NUL and would otherwise end the string early.
    // 32 nested arrays are still parsed and refused for being an array, while 100000 are stopped
    // at column 34, long before the end.
    const std::vector<Case> cases = {
        {badFile("calibration.json", "range,scale,offset\n0,1,0\n"), ":1:1: expected a value"},
        {badFile("cut.json", cut), ":10:49: a string that does not end"},
        {badFile("empty.json", ""), ": empty: not a record"},
        {badFile("utf16.json", std::string("\xFF\xFE{\0", 4)), ": UTF-16 text: a record is UTF-8"},
        {badFile("marked-twice.json", "\xEF\xBB\xBF\xEF\xBB\xBF{}"), ":1:1: expected a value"},
        {badFile("trailing.json", "{\"record\": \"device\",}"), ":1:21: expected a name in quotes"},
        {badFile("twice.json", "{\"record\": \"device\", \"record\": \"device\"}"),
         ":1:22: \"record\" given twice"},
        {badFile("array.json", "[1, 2]"),
         ":1:1: not a record: an array where a record is an object"},
        {badFile("other.json", "{\"name\": \"x\"}"),
         ":1:1: not a record of tarnwick-cli: no \"record\" kind"},
        {badFile("compare.json", "{\"record\": \"compare\", \"devices\": []}"),
         ": a comparison, not a device's record"},
        {badFile("kind.json", "{\"record\": \"calibration\"}"),
         ":1:12: not a record of tarnwick-cli: the kind \"calibration\""},
        {badFile("range8.json", rangeEight), ":9:15: \"range\" is 8, not 0 to 7"},
        {badFile("nobits.json", "{\"record\": \"device\", \"device\": \"d\", \"host\": null,\n"
                                " \"startTime\": \"\", \"ranges\": [{\"range\": 1}]}"),
         ":2:30: the range has no \"scaleText\""},
        {badFile("float.json", "{\"record\": \"device\", \"device\": \"d\", \"host\": null,\n"
                               " \"startTime\": \"\", \"ranges\": [{\"range\": 1.0}]}"),
         ":2:40: \"range\" is 1.0, not 0 to 7"},
        // What the parser takes and a record may not hold: a name twice in one
        // object, however deep, and nesting far past a record's.
        {badFile("twice-in-range.json", "{\"record\": \"device\", \"ranges\": [{\"range\": 1}, "
                                        "{\"range\": 2, \"range\": 3}]}"),
         ":1:60: \"range\" given twice"},
        {badFile("deep.json", std::string(100000, '[') + std::string(100000, ']')),
         ":1:34: nested too deep"},
        {badFile("deep32.json", std::string(32, '[') + "1" + std::string(32, ']')),
         ":1:1: not a record: an array where a record is an object"},
        // What the standard does not allow.
        {badFile("comment.json", "{\"record\": \"device\", // by hand\n}"),
         ":1:22: expected a name in quotes"},
        {badFile("zero.json", "{\"record\": 01}"), ":1:12: a number may not start with 0"},
        {badFile("latin1.json", "{\"record\": \"d\xE9vice\"}"), ":1:15: a byte that is not UTF-8"},
        {badFile("surrogate.json", "{\"record\": \"\\udc00\"}"),
         ":1:18: a low surrogate without its high one"},
        {badFile("cut-value.json", "{\"record\": "),
         ":1:12: the document ends early: expected a value"},
        {utf8(summary), ": a run's summary record: give its folder, or a device's record"},
        {utf8(bad / "empty"), ": a folder without a device's record"},
        {utf8(bad / "stray"), ""}, // the file in it is named
        {utf8(bad / "missing.json"), ": cannot be opened for reading: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The bad input is the old side here and the other side is good, so the one reason to fail
        // is the case's own.
        const ProgramRun run = runCli({"compare", c.path, utf8(good)});
        EXPECT_EQ(run.exitStatus, 1) << run.out;
        EXPECT_EQ(run.out, "");
        // Compares only the beginning, since the message for a missing file goes on with a reason
        // that is not fixed here, and the case for the stray folder expects only the folder's
        // path, with which the path of the file in it begins.
        EXPECT_TRUE(run.err.starts_with("tarnwick-cli: " + c.path + c.message)) << run.err;
    }
    // The bad side is now the second argument. The message has no "; passed over": a folder in
    // which no record is left is refused with status 1, while the same kind of file beside a good
    // record gives 7.
    const ProgramRun stray = runCli({"compare", utf8(good), utf8(bad / "stray")});
    EXPECT_EQ(stray.exitStatus, 1);
    EXPECT_EQ(withoutCr(stray.err),
              "tarnwick-cli: " + utf8(bad / "stray" / "notes.json") +
                  ":1:1: not a record: an array where a record is an object\n");
    // An editor's byte-order mark is no fault: the record is the same.
    const ProgramRun marked =
        runCli({"compare", badFile("marked.json", "\xEF\xBB\xBF" + record), utf8(good)});
    EXPECT_EQ(marked.exitStatus, 0) << marked.err;
    // Has to come after the run above, whose marked record `badFile` also writes into this folder.
    fs::remove_all(bad);

    // One side, three sides, and an option that `write` takes but `compare` does not. Each must be
    // refused with 64, apart from the 1 of a bad file, and the folders named are good, so the
    // arguments alone are at fault.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"compare", utf8(good)},
          std::vector<std::string>{"compare", utf8(good), utf8(good), utf8(good)},
          std::vector<std::string>{"compare", "--records", "r", utf8(good), utf8(good)}}) {
        const ProgramRun run = runCli(args);
        EXPECT_EQ(run.exitStatus, 64) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

} // namespace
} // namespace tarnwick
