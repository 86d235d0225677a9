// A write as a calibration lab files it: the reference standards, the room's
// conditions and the next due date in each record, a reference past its due
// date refused before any device, and due reading the records back. Against
// real simulated devices; the records stay in RECORDS_FOLDER for the schema's
// check.
#include "ProgramRun.h"
#include "ReadJson.h"
#include "SimulatedDevice.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <regex>

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

// Two ranges, so a full write means two writes at the device. Range 3 is the one that a test below
// has the device refuse.
const std::string Calibration = "range,scale,offset\n0,1.0025,-0.004\n3,0.998,0.0012\n";
// The dates in 2099 keep DMM1 and SRC valid whenever the tests run, and OLD is always past due.
// The ± sign and the slash and space in SRC's row have to reach the record unchanged.
const std::string References = "id,description,certificate,due\n"
                               "DMM1,6.5-digit multimeter,CAL-2026-0042,2099-06-30\n"
                               "SRC,Calibrator ±10 V,C 77/3,2099-02-28\n"
                               "OLD,Retired calibrator,C-12,2020-01-31\n";

// The device records of a folder by device name (summaries and the
// program's hidden files, the folder's lock, left out).
std::map<std::string, nlohmann::json> deviceRecordsIn(const fs::path& folder) {
    // Keyed by name, so of two records of one device only the one iterated last stays, and
    // directory order is unspecified. Callers use it where a device has a single record in the
    // folder.
    std::map<std::string, nlohmann::json> records;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (utf8(entry.path().filename()).starts_with('.')) {
            continue;
        }
        nlohmann::json record = readJson(contentOf(entry.path()));
        if (record.at("record") == "device") {
            // Copied into a string of its own, since the record it is read from is moved into the
            // map next.
            const auto name = record.at("device").get<std::string>();
            records[name] = std::move(record);
        }
    }
    return records;
}

// The JSON a record should hold for a row of References; the two must be changed together. An id
// other than DMM1 gets SRC's entry, so this cannot be used for OLD.
nlohmann::json referenceJson(const std::string& id) {
    if (id == "DMM1") {
        return {{"id", "DMM1"},
                {"description", "6.5-digit multimeter"},
                {"certificate", "CAL-2026-0042"},
                {"due", "2099-06-30"}};
    }
    return {{"id", "SRC"},
            {"description", "Calibrator ±10 V"},
            {"certificate", "C 77/3"},
            {"due", "2099-02-28"}};
}

// The date a year after a record's start, worked out by hand: the same day,
// or 28 February from a leap day.
std::string yearAfter(const std::string& startTime) {
    // Takes "-MM-DD" out of a time such as 2028-02-29T08:00:00Z. There it is "-02-29", which
    // becomes "-02-28", and the result is 2029-02-28.
    std::string monthDay = startTime.substr(4, 6);
    if (monthDay == "-02-29") {
        monthDay = "-02-28";
    }
    return std::to_string(std::stoi(startTime.substr(0, 4)) + 1) + monthDay;
}

TEST(Calibrations, AWriteRecordsItsReferencesConditionsAndNextDue) {
    SimulatedDevice device;
    const TemporaryFile file("calibrations single.csv", Calibration);
    const TemporaryFile references("calibrations single refs.csv", References);
    const fs::path folder = freshRecordsFolder("calibrations-single");
    // The references are named in the opposite order to their file, and in both spellings, with a
    // space and with an equals sign, so that the check on their order below means something.
    const ProgramRun run = runCli({"write",
                                   "--host",
                                   device.hostText(),
                                   "--device",
                                   "bench 7",
                                   "--records",
                                   utf8(folder),
                                   "--references",
                                   references.path(),
                                   "--reference",
                                   "SRC",
                                   "--reference=DMM1",
                                   "--temperature",
                                   "21.50",
                                   "--humidity",
                                   "45",
                                   "--interval",
                                   "12m",
                                   "--json",
                                   file.path()});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(device.waitForWrites(2).size(), 2u);

    const auto records = deviceRecordsIn(folder);
    ASSERT_EQ(records.count("bench 7"), 1u);
    const nlohmann::json& record = records.at("bench 7");
    // What --json prints and what is filed must be the same document.
    EXPECT_EQ(readJson(run.out), record);
    // In the order of the command line, not of the references file.
    EXPECT_EQ(record.at("references"),
              nlohmann::json::array({referenceJson("SRC"), referenceJson("DMM1")}));
    // As given, not as a double would print them.
    EXPECT_EQ(record.at("temperature"), "21.50");
    EXPECT_EQ(record.at("humidity"), "45");
    EXPECT_EQ(record.at("interval"), "12m");
    // Twelve months are counted from the start of the write, not from its end, which matters for a
    // run over midnight.
    EXPECT_EQ(record.at("nextDue"), yearAfter(record.at("startTime").get<std::string>()));

    // Without any of them the fields are there, empty.
    const ProgramRun plain = runCli({"write", "--host", device.hostText(), "--device", "bench 8",
                                     "--records", utf8(folder), file.path()});
    ASSERT_EQ(plain.exitStatus, 0) << plain.err;
    const nlohmann::json bare = deviceRecordsIn(folder).at("bench 8");
    EXPECT_EQ(bare.at("references"), nlohmann::json::array());
    // The fields must be present and null: at() throws for a missing one, which also fails the
    // test.
    for (const char* field : {"temperature", "humidity", "interval", "nextDue"}) {
        EXPECT_TRUE(bare.at(field).is_null()) << field;
    }
}

// An interval gives a due date only to a write the device took whole.
TEST(Calibrations, ARefusedWriteIsNoCalibrationToBeDueFrom) {
    // The device refuses range 3 with code 7 and the program ends with 3, but a record is still
    // filed.
    SimulatedDevice device({"--fail", "3=7"});
    const TemporaryFile file("calibrations refused.csv", Calibration);
    const fs::path folder = freshRecordsFolder("calibrations-refused");
    const ProgramRun run = runCli({"write", "--host", device.hostText(), "--device", "r",
                                   "--records", utf8(folder), "--interval", "6m", file.path()});
    EXPECT_EQ(run.exitStatus, 3) << run.err;
    const nlohmann::json record = deviceRecordsIn(folder).at("r");
    // The interval asked for is kept as given; only the date derived from it is withheld.
    EXPECT_EQ(record.at("interval"), "6m");
    EXPECT_TRUE(record.at("nextDue").is_null());
}

TEST(Calibrations, AReferencePastDueStopsTheRunBeforeAnyDevice) {
    SimulatedDevice device;
    const TemporaryFile file("calibrations late.csv", Calibration);
    const TemporaryFile references("calibrations late refs.csv", References);
    // Only the second device of the fleet names it.
    const TemporaryFile fleet("calibrations late fleet.csv", "device,host,file,references\n"
                                                             "a," +
                                                                 device.hostText() + "," +
                                                                 file.path() +
                                                                 ",DMM1\n"
                                                                 "b,127.0.0.1:9," +
                                                                 file.path() + ",SRC;OLD\n");
    const fs::path folder = freshRecordsFolder("calibrations-late");
    // One text for both ways of running: a late reference reads the same whether it comes from the
    // command line or from a fleet's cell.
    const std::string said =
        "tarnwick-cli: reference OLD (certificate C-12) was due on 2020-01-31; nothing was sent\n";
    // In the fleet, device a has a valid reference and could be written. That nothing is sent to
    // it either shows that the whole list is checked before the first device.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"write", "--host", device.hostText(), "--reference", "DMM1",
                                   "--reference", "OLD", file.path()},
          std::vector<std::string>{"write", "--fleet", fleet.path()}}) {
        std::vector<std::string> full = args;
        // The shared options go in right after "write", so the rest of each command line stays as
        // listed.
        full.insert(full.begin() + 1,
                    {"--records", utf8(folder), "--references", references.path()});
        SCOPED_TRACE(args[1]);
        const ProgramRun run = runCli(full);
        EXPECT_EQ(run.exitStatus, 10);
        EXPECT_EQ(run.out, "");
        std::string err = run.err;
        // Standard error may end its lines with \r\n on Windows; without this the exact comparison
        // would fail there.
        std::erase(err, '\r');
        EXPECT_EQ(err, said);
    }
    // Counts hidden files as well, so not even the folder's lock may be left behind.
    EXPECT_TRUE(fs::is_empty(folder));
    // That nothing arrives cannot be waited for, so the device is stopped first and its list of
    // writes read afterwards.
    device.stop();
    EXPECT_EQ(device.writes(), std::vector<std::string>{});
}

TEST(Calibrations, AFleetsOwnReferencesAndIntervals) {
    SimulatedDevice first;
    SimulatedDevice second;
    SimulatedDevice third;
    const TemporaryFile file("calibrations fleet.csv", Calibration);
    const TemporaryFile references("calibrations fleet refs.csv", References);
    // The optional columns in an order of the file's own; empty cells take
    // the command line's.
    const TemporaryFile fleet("calibrations fleet fleet.csv",
                              "device,host,file,interval,references\n"
                              "one," +
                                  first.hostText() + "," + file.path() +
                                  ",365d,SRC\n"
                                  "two," +
                                  second.hostText() + "," + file.path() +
                                  ",,\n"
                                  "three," +
                                  third.hostText() + "," + file.path() + ",1m,DMM1;SRC\n");
    const fs::path folder = freshRecordsFolder("calibrations-fleet");
    // The command line gives DMM1, 12m and 38.5 % for the whole fleet; the rows then add to these
    // or replace them.
    const ProgramRun run = runCli({"write", "--fleet", fleet.path(), "--records", utf8(folder),
                                   "--references", references.path(), "--reference", "DMM1",
                                   "--interval", "12m", "--humidity", "38.5"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    for (SimulatedDevice* device : {&first, &second, &third}) {
        EXPECT_EQ(device->waitForWrites(2).size(), 2u);
    }
    const auto records = deviceRecordsIn(folder);
    // The fleet's own summary is not counted here, as deviceRecordsIn takes device records only.
    ASSERT_EQ(records.size(), 3u);
    // The two columns combine differently. An interval in a cell replaces the command line's, but
    // references are added after it: "one" names only SRC and gets DMM1 and SRC. DMM1, given both
    // ways for "three", appears once.
    const std::map<std::string, std::pair<std::string, nlohmann::json>> expected = {
        {"one", {"365d", nlohmann::json::array({referenceJson("DMM1"), referenceJson("SRC")})}},
        {"two", {"12m", nlohmann::json::array({referenceJson("DMM1")})}},
        {"three", {"1m", nlohmann::json::array({referenceJson("DMM1"), referenceJson("SRC")})}},
    };
    for (const auto& [name, want] : expected) {
        SCOPED_TRACE(name);
        const nlohmann::json& record = records.at(name);
        EXPECT_EQ(record.at("interval"), want.first);
        EXPECT_EQ(record.at("references"), want.second);
        EXPECT_EQ(record.at("humidity"), "38.5");
        EXPECT_TRUE(record.at("temperature").is_null());
        // For "one" and "three" it is only checked that there is a date.
        EXPECT_TRUE(record.at("nextDue").is_string());
    }
    // yearAfter fits 12m only. 365d is not always a year: from 2027-06-01 it ends on 2028-05-31,
    // because of the leap day between.
    EXPECT_EQ(records.at("two").at("nextDue"),
              yearAfter(records.at("two").at("startTime").get<std::string>()));
}

// Each of these ends before the device library is loaded: nothing is sent.
TEST(Calibrations, WrongReferencesAndConditionsSendNothing) {
    SimulatedDevice device;
    const std::string host = device.hostText();
    const TemporaryFile file("calibrations wrong.csv", Calibration);
    const TemporaryFile references("calibrations wrong refs.csv", References);
    // The form of the date is right, but February has no 30th: the calendar is checked, not only
    // the pattern.
    const TemporaryFile badReferences("calibrations wrong bad refs.csv",
                                      "id,description,certificate,due\nA,x,y,2027-02-30\n");
    const auto fleetWith = [&](const std::string& name, const std::string& columns,
                               const std::string& cells) {
        return std::make_unique<TemporaryFile>(name, "device,host,file" + columns + "\nd," + host +
                                                         "," + file.path() + cells + "\n");
    };
    // The first id is known and only the second is not, so a check that stops at the first would
    // miss it.
    const auto unknownInFleet = fleetWith("calibrations wrong f1.csv", ",references", ",DMM1;NONE");
    const auto emptyId = fleetWith("calibrations wrong f2.csv", ",references", ",DMM1;;SRC");
    const auto badInterval = fleetWith("calibrations wrong f3.csv", ",interval", ",1y");
    const auto unknownColumn = fleetWith("calibrations wrong f4.csv", ",operator", ",x");
    const auto twice = fleetWith("calibrations wrong f5.csv", ",interval,interval", ",1m,1m");
    // DMM1 would be a known id; the fault is only that no list was given to look it up in.
    const auto noList = fleetWith("calibrations wrong f6.csv", ",references", ",DMM1");
    const std::string refs = references.path();
    // The status tells where the fault lies: 64 for the command line itself, 1 for the content of
    // a file it names.
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message; // the start of standard error after "tarnwick-cli: "
    };
    // Temperature and humidity are filed as typed, so only plain decimals are taken: a decimal
    // comma is refused, and so is 1e1, although it is a number. 100.01 lies just above the top of
    // the humidity range.
    const std::vector<Case> cases = {
        {{"--references", refs, "--reference", "NONE"},
         64,
         "--reference NONE: no such id in " + refs},
        {{"--reference", "DMM1"}, 64, "--reference names a reference of --references FILE"},
        {{"--temperature", "21,5"}, 64, "--temperature takes degrees Celsius"},
        {{"--temperature", "1e1"}, 64, "--temperature takes degrees Celsius"},
        {{"--humidity", "100.01"}, 64, "--humidity takes a plain decimal number from 0 to 100"},
        {{"--humidity", "-3"}, 64, "--humidity takes a plain decimal number from 0 to 100"},
        {{"--interval", "1y"}, 64, "--interval takes 1m to 120m"},
        {{"--interval", "0d"}, 64, "--interval takes 1m to 120m"},
        {{"--references", badReferences.path()},
         1,
         badReferences.path() + ":2: the due date \"2027-02-30\" is not a date YYYY-MM-DD"},
        {{"--fleet", unknownInFleet->path(), "--references", refs},
         1,
         unknownInFleet->path() + ":2: device d: reference NONE is not in " + refs},
        {{"--fleet", emptyId->path(), "--references", refs},
         1,
         emptyId->path() + ":2: the references \"DMM1;;SRC\" are not ids separated by ';'"},
        {{"--fleet", badInterval->path()},
         1,
         badInterval->path() + ":2: the interval \"1y\" is not 1m to 120m or 1d to 3660d"},
        {{"--fleet", unknownColumn->path()},
         1,
         unknownColumn->path() + ":1: unknown column \"operator\""},
        {{"--fleet", twice->path()}, 1, twice->path() + ":1: the column interval given twice"},
        {{"--fleet", noList->path()},
         1,
         noList->path() + ":2: device d names references, but no --references FILE was given"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> args = {"write"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // A fleet file names its own hosts and calibration files, so only the other cases need a
        // host and a file. These are complete commands apart from the one fault, so nothing else
        // can be the reason for the refusal.
        if (c.args.front() != "--fleet") {
            args.insert(args.end(), {"--host", host, file.path()});
        }
        const ProgramRun run = runCli(args);
        EXPECT_EQ(run.exitStatus, c.status) << run.err;
        EXPECT_EQ(run.out, "");
        // Compares the start only; what follows, such as the rest of a list of allowed values, may
        // change freely.
        EXPECT_TRUE(run.err.starts_with("tarnwick-cli: " + c.message)) << run.err;
    }
    device.stop();
    EXPECT_EQ(device.writes(), std::vector<std::string>{});
}

// A copy of a real record moved back in time: a due date in the past that
// no write today can give.
void writeOverdueCopy(const fs::path& from, const fs::path& to) {
    nlohmann::json record = readJson(contentOf(from));
    // Needs a name of its own, or the copy would count as an older record of the device it was
    // made from.
    record["device"] = "late";
    for (const char* field : {"time", "startTime", "endTime"}) {
        record[field] = "2025-11-03T09:15:00Z";
    }
    // Kept consistent with the times above: one month from 2025-11-03 is 2025-12-03.
    record["interval"] = "1m";
    record["nextDue"] = "2025-12-03";
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before the program reads the folder.
    std::ofstream(to, std::ios::binary) << record.dump(2) << "\n";
}

TEST(Calibrations, DueListsOverdueDueSoonAndUndatedDevices) {
    SimulatedDevice device;
    const TemporaryFile file("calibrations due.csv", Calibration);
    const fs::path folder = freshRecordsFolder("calibrations-due");
    // "soon" is due the day after tomorrow (so a run over midnight lists it
    // alike); its earlier record, without an interval, is not its latest.
    for (const std::vector<std::string>& extra :
         {std::vector<std::string>{"--device", "soon"},
          std::vector<std::string>{"--device", "undated"},
          std::vector<std::string>{"--device", "soon", "--interval", "2d"}}) {
        std::vector<std::string> args = {"write", "--host", device.hostText(), "--records",
                                         utf8(folder)};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(file.path());
        const ProgramRun run = runCli(args);
        ASSERT_EQ(run.exitStatus, 0) << run.err;
    }
    // Records are named after their device, so the prefix finds the one to copy.
    fs::path undated;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (utf8(entry.path().filename()).starts_with("undated-")) {
            undated = entry.path();
        }
    }
    ASSERT_FALSE(undated.empty());
    writeOverdueCopy(undated, folder / "late-20251103T091500Z.json");

    // "soon" is due in two days, so a window of 2 just takes it in.
    const ProgramRun json = runCli({"due", utf8(folder), "--within", "2", "--json"});
    EXPECT_EQ(json.exitStatus, 11) << json.err;
    EXPECT_EQ(json.err, "");
    const nlohmann::json list = readJson(json.out);
    // Kept beside the records for the schema's check, in a folder of its own.
    const fs::path reports = freshRecordsFolder("calibrations-due-report");
    std::ofstream(reports / "due.json", std::ios::binary) << json.out;
    std::vector<std::pair<std::string, std::string>> shown;
    for (const nlohmann::json& entry : list.at("devices")) {
        shown.emplace_back(entry.at("device"), entry.at("status"));
    }
    // Soonest first, with undated devices at the end.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"late", "overdue"}, {"soon", "due soon"}, {"undated", "no due date"}};
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(list.at("devices").at(0).at("nextDue"), "2025-12-03");
    // Dates written YYYY-MM-DD sort as text in the order of time. The strict comparison holds over
    // one midnight as well: two days ahead at the write is still one day ahead then.
    EXPECT_GT(list.at("devices").at(1).at("nextDue").get<std::string>(),
              list.at("today").get<std::string>());
    EXPECT_TRUE(list.at("devices").at(2).at("nextDue").is_null());
    EXPECT_EQ(list.at("within"), 2);
    EXPECT_EQ(list.at("exitCode"), 11);

    // For people: a line each, soonest first, and the counts; without
    // --within, it is not yet due.
    const ProgramRun text = runCli({"due", utf8(folder)});
    EXPECT_EQ(text.exitStatus, 11) << text.err;
    std::string out = text.out;
    std::erase(out, '\r');
    // The pattern has to match the whole output, line ends included, so \r is erased first and an
    // extra line would fail. Column widths are left open by the " +", and the dates that depend on
    // the day of the run are matched by shape only.
    const std::regex table(R"(device +calibrated +due +status
late +2025-11-03 +2025-12-03 +overdue
soon +\d{4}-\d\d-\d\d +\d{4}-\d\d-\d\d +in date
undated +\d{4}-\d\d-\d\d +- +no due date
3 devices: 1 overdue, 1 in date, 1 no due date
)");
    EXPECT_TRUE(std::regex_match(out, table)) << out;

    // A file that is not a record is named and passed over; without an
    // overdue device that is what the exit status says.
    fs::remove(folder / "late-20251103T091500Z.json");
    std::ofstream(folder / "notes.json", std::ios::binary) << "{\"not\": \"ours\"}";
    // A due list kept beside the records is ours, and passed over unnamed.
    std::ofstream(folder / "due-list.json", std::ios::binary) << json.out;
    // Also tries the spelling with an equals sign and the option ahead of the folder.
    const ProgramRun passed = runCli({"due", "--within=2", utf8(folder)});
    // Taken out straight after the run, before its results are checked, because the folder is kept
    // for the schema's check and should then hold records only.
    fs::remove(folder / "notes.json");
    fs::remove(folder / "due-list.json");
    EXPECT_EQ(passed.exitStatus, 7) << passed.err;
    EXPECT_NE(passed.err.find(utf8(folder / "notes.json")), std::string::npos) << passed.err;
    EXPECT_NE(passed.err.find("; passed over"), std::string::npos) << passed.err;
    EXPECT_EQ(passed.err.find("due-list.json"), std::string::npos) << passed.err;
    // The unreadable file must not cost the others their place: both remaining devices are still
    // listed and counted.
    EXPECT_NE(passed.out.find("2 devices: 1 due soon, 1 no due date"), std::string::npos)
        << passed.out;
}

TEST(Calibrations, DueRefusesWhatIsNoRecordsFolder) {
    const TemporaryFile file("calibrations due not a folder.json", "{}");
    const fs::path empty = freshRecordsFolder("calibrations-due-empty");
    // A path that holds no records ends with 1, a wrong command line with 64. --within takes a
    // bare number of days, so -1, 3661 and "7d" are refused, and --interval belongs to write, not
    // to due.
    const std::vector<std::pair<std::vector<std::string>, int>> cases = {
        {{"due", file.path()}, 1},
        {{"due", utf8(empty)}, 1},
        {{"due"}, 64},
        {{"due", utf8(empty), utf8(empty)}, 64},
        {{"due", utf8(empty), "--within", "-1"}, 64},
        {{"due", utf8(empty), "--within", "3661"}, 64},
        {{"due", utf8(empty), "--within", "7d"}, 64},
        {{"due", utf8(empty), "--interval", "1m"}, 64},
    };
    for (const auto& [args, status] : cases) {
        SCOPED_TRACE(args.back());
        const ProgramRun run = runCli(args);
        EXPECT_EQ(run.exitStatus, status) << run.err;
        // Standard output stays empty, so a script reading it never takes a message for a list;
        // the wording on standard error is left open here.
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err, "");
    }
}

} // namespace
} // namespace tarnwick
