// Sheets of readings in a fleet file, and a whole calibration day, run as the
// program against real simulated devices: each device's fit in its record as
// a single write puts it there, every sheet fitted before any device is
// touched, and from a model device's as-found readings through fit, write,
// the as-left record and due. The records stay in RECORDS_FOLDER for the
// schema's check.
#include "ProgramRun.h"
#include "ReadJson.h"
#include "SimulatedDevice.h"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

// The records of a folder of one kind, by device name (one each here).
std::map<std::string, nlohmann::json> recordsIn(const fs::path& folder, const std::string& kind) {
    std::map<std::string, nlohmann::json> records;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != ".json") {
            continue; // the folder's lock
        }
        nlohmann::json record = readJson(contentOf(entry.path()));
        if (record.at("record") == kind) {
            const auto name = record.at("device").get<std::string>();
            records[name] = std::move(record);
        }
    }
    return records;
}

std::string bitsOf(double value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx",
                  static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(value)));
    return text;
}

// Two points on range 0 and three on range 1, taken through the constants of
// InPlace.
const std::string Sheet = "range,phase,reference,reading\n"
                          "0,as-found,1,1.00127\n"
                          "0,as-found,9,9.01245\n"
                          "1,as-found,-5,-5.0031\n"
                          "1,as-found,0,0.002\n"
                          "1,as-found,5,5.009\n";
const std::string InPlace = "range,scale,offset\n0,1.0025,-0.004\n1,1,0\n";
const std::string Limits = "range,ofReading,ofFullScale,absolute,uncertainty,rule\n"
                           "0,0.1,0.04,0,0.001,guard-band\n"
                           "1,0.1,0.04,0,0,simple\n";

// A device with a sheet gets the same "calibration" field a single write of
// the same files gives; one without a sheet gets none; both are written.
TEST(FleetReadings, EachDeviceWithASheetGetsItsFitInItsRecord) {
    const fs::path folder = scratchFolder("fleet-readings", "records");
    writeFile(folder / "in-place.csv", InPlace);
    writeFile(folder / "sheet.csv", Sheet);
    writeFile(folder / "limits.csv", Limits);
    const fs::path fitted = folder / "fitted.csv";
    const ProgramRun fit = runCli({"fit", "--in-device", utf8(folder / "in-place.csv"), "-o",
                                   utf8(fitted), utf8(folder / "sheet.csv")});
    ASSERT_EQ(fit.exitStatus, 0) << fit.err;

    SimulatedDevice fitting;
    SimulatedDevice plain;
    SimulatedDevice single;
    // The columns in another order than the manual lists them, and paths
    // relative to the fleet file's folder.
    writeFile(folder / "fleet.csv", "device,host,file,in-device,readings,interval\n"
                                    "fitted-1," +
                                        fitting.hostText() +
                                        ",fitted.csv,in-place.csv,sheet.csv,12m\n"
                                        "plain-1," +
                                        plain.hostText() + ",in-place.csv,,,\n");
    const fs::path records = freshRecordsFolder("fleet-readings");
    const ProgramRun run =
        runCli({"write", "--fleet", utf8(folder / "fleet.csv"), "--records", utf8(records),
                "--operator", "tech", "--tolerances", utf8(folder / "limits.csv")});
    ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;

    const fs::path singleRecords = freshRecordsFolder("fleet-readings-single");
    const ProgramRun alone =
        runCli({"write", "--host", single.hostText(), "--device", "single-1", "--records",
                utf8(singleRecords), "--operator", "tech", "--readings", utf8(folder / "sheet.csv"),
                "--in-device", utf8(folder / "in-place.csv"), "--tolerances",
                utf8(folder / "limits.csv"), utf8(fitted)});
    ASSERT_EQ(alone.exitStatus, 0) << alone.err;

    const auto devices = recordsIn(records, "device");
    ASSERT_EQ(devices.size(), 2u);
    const nlohmann::json& withSheet = devices.at("fitted-1");
    const nlohmann::json expected = recordsIn(singleRecords, "device").at("single-1");
    ASSERT_TRUE(withSheet.contains("calibration"));
    EXPECT_EQ(withSheet.at("calibration"), expected.at("calibration"));
    EXPECT_EQ(withSheet.at("calibration").at("readings"), utf8(folder / "sheet.csv"));
    EXPECT_EQ(withSheet.at("calibration").at("ranges").at(1).at("decision"), "pass");
    EXPECT_TRUE(!devices.at("plain-1").contains("calibration") ||
                devices.at("plain-1").at("calibration").is_null());
    // What each device got is what its file said: the fit's bits for the one.
    EXPECT_EQ(fitting.writes(), single.writes());
    ASSERT_EQ(fitting.writes().size(), 2u);
    EXPECT_EQ(withSheet.at("ranges").at(0).at("scaleBits"),
              withSheet.at("calibration").at("ranges").at(0).at("fitted").at("scaleBits"));
    EXPECT_EQ(plain.writes().size(), 2u);
    fs::remove_all(folder);
}

// Anything wrong with a sheet, its constants in place, its columns or the
// tolerances stops the fleet before any device is touched, naming the fleet
// file's line and, for a sheet, its own file and line.
TEST(FleetReadings, AFaultInAnySheetStopsTheFleetBeforeAnyDevice) {
    const fs::path folder = scratchFolder("fleet-readings", "refusals");
    writeFile(folder / "in-place.csv", InPlace);
    writeFile(folder / "sheet.csv", Sheet);
    writeFile(folder / "limits.csv", Limits);
    writeFile(folder / "bad.csv", "range,phase,reference,reading\n0,as-found,1,x\n");
    writeFile(folder / "one-point.csv", "range,phase,reference,reading\n0,as-found,1,1\n");
    writeFile(folder / "bad-limits.csv",
              "range,ofReading,ofFullScale,absolute,uncertainty,rule\n0,0.1,0.04,0,0,lenient\n");
    SimulatedDevice first;
    SimulatedDevice second;
    const std::string fleet = utf8(folder / "fleet.csv");
    const auto rows = [&](const std::string& header, const std::string& firstCells,
                          const std::string& secondCells) {
        return header + "\nd1," + first.hostText() + ",in-place.csv" + firstCells + "\nd2," +
               second.hostText() + ",in-place.csv" + secondCells + "\n";
    };
    const std::string both = "device,host,file,readings,in-device";
    const struct {
        std::string fleet;
        std::vector<std::string> options;
        std::string said;
    } cases[] = {
        {rows(both, ",sheet.csv,in-place.csv", ",bad.csv,in-place.csv"),
         {},
         fleet + ":3: device d2: " + utf8(folder / "bad.csv") + ":2: reading \"x\""},
        {rows(both, ",one-point.csv,in-place.csv", ",,"),
         {},
         fleet + ":2: device d1: " + utf8(folder / "one-point.csv") + ":2:"},
        {rows(both, ",sheet.csv,missing.csv", ",,"),
         {},
         fleet + ":2: device d1: " + utf8(folder / "missing.csv")},
        {rows(both, ",sheet.csv,", ",,"), {}, fleet + ":2: readings are given without in-device"},
        {rows(both, ",,", ",,in-place.csv"), {}, fleet + ":3: in-device is given without readings"},
        {rows("device,host,file,readings", ",sheet.csv", ","),
         {},
         fleet + ":1: the columns readings and in-device go together"},
        {rows("device,host,file", "", ""),
         {"--tolerances", utf8(folder / "limits.csv")},
         fleet + ":1: --tolerances is for the devices' readings"},
        {rows(both, ",,", ",sheet.csv,in-place.csv"),
         {"--tolerances", utf8(folder / "bad-limits.csv")},
         fleet + ":3: device d2: " + utf8(folder / "bad-limits.csv") + ":2:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        writeFile(folder / "fleet.csv", c.fleet);
        std::vector<std::string> args = {"write", "--fleet", fleet};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ProgramRun run = runCli(args);
        EXPECT_EQ(run.exitStatus, 1) << run.err;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("nothing was sent to any device"), std::string::npos) << run.err;
    }
    EXPECT_EQ(first.writes(), std::vector<std::string>{});
    EXPECT_EQ(second.writes(), std::vector<std::string>{});
    // check --fleet fits the sheets as write does.
    writeFile(folder / "fleet.csv", cases[0].fleet);
    const ProgramRun check = runCli({"check", "--fleet", fleet});
    EXPECT_EQ(check.exitStatus, 1) << check.out;
    EXPECT_NE(check.err.find(cases[0].said), std::string::npos) << check.err;

    // A fleet's sheets come from its columns; the tolerances need something
    // to decide.
    for (const std::vector<std::string>& usage : {
             std::vector<std::string>{"write", "--fleet", fleet, "--in-device",
                                      utf8(folder / "in-place.csv")},
             std::vector<std::string>{"write", "--host", first.hostText(), "--tolerances",
                                      utf8(folder / "limits.csv"), utf8(folder / "in-place.csv")},
         }) {
        const ProgramRun run = runCli(usage);
        EXPECT_EQ(run.exitStatus, 64) << usage[3];
    }
    EXPECT_EQ(first.writes(), std::vector<std::string>{});
    fs::remove_all(folder);
}

// The model device: what it shows is raw x 1.03125 - 0.0078125, the
// constants in place, while the true voltage is raw x 0.9765625 + 0.002. So
// raw = (true - 0.002) x 1.024 and the reading, in units of 1e-7 V, is
// 10560000 x true - 99245 for a true voltage in volts.
std::string modelReading(int tenthsOfVolt) {
    const long long units = 1056000LL * tenthsOfVolt - 99245;
    const unsigned long long magnitude = units < 0 ? -units : units;
    char text[40];
    std::snprintf(text, sizeof text, "%s%llu.%07llu", units < 0 ? "-" : "", magnitude / 10000000,
                  magnitude % 10000000);
    return text;
}

std::string tenthsText(int tenths) {
    char text[16];
    std::snprintf(text, sizeof text, "%s%d.%d", tenths < 0 ? "-" : "", std::abs(tenths) / 10,
                  std::abs(tenths) % 10);
    return text;
}

// The day: as-found readings from the model, fit, write with the readings,
// references and interval, the as-left record, and due.
TEST(CalibrationDay, FromAsFoundReadingsToTheAsLeftRecordAndTheDueList) {
    const fs::path folder = scratchFolder("fleet-readings", "day");
    writeFile(folder / "in-place.csv", "range,scale,offset\n0,1.03125,-0.0078125\n"
                                       "1,1.03125,-0.0078125\n");
    std::string sheet = "range,phase,reference,reading\n";
    for (int tenths = 0; tenths <= 100; tenths += 10) {
        sheet += "0,as-found," + tenthsText(tenths) + "," + modelReading(tenths) + "\n";
    }
    for (int tenths = -95; tenths <= 95; tenths += 38) {
        sheet += "1,as-found," + tenthsText(tenths) + "," + modelReading(tenths) + "\n";
    }
    writeFile(folder / "sheet.csv", sheet);
    writeFile(folder / "limits.csv", Limits);
    writeFile(folder / "standards.csv", "id,description,certificate,due\n"
                                        "SRC,Calibrator,C 77/3,2099-02-28\n");

    // The points lie on the model's line, so the exact fit is the model's
    // constants: 0.9765625 exactly and the double nearest 0.002.
    const fs::path fitted = folder / "fitted.csv";
    const ProgramRun fit = runCli({"fit", "--in-device", utf8(folder / "in-place.csv"),
                                   "--tolerances", utf8(folder / "limits.csv"), "--output",
                                   utf8(fitted), "--json", utf8(folder / "sheet.csv")});
    ASSERT_EQ(fit.exitStatus, 0) << fit.err;
    const nlohmann::json fitDocument = readJson(fit.out);
    constexpr double Scale = 0.9765625;
    constexpr double Offset = 0.002;
    SimulatedDevice device;
    const fs::path records = freshRecordsFolder("calibration-day");
    const ProgramRun write = runCli({"write",
                                     "--host",
                                     device.hostText(),
                                     "--device",
                                     "day-1",
                                     "--operator",
                                     "tech",
                                     "--records",
                                     utf8(records),
                                     "--references",
                                     utf8(folder / "standards.csv"),
                                     "--reference",
                                     "SRC",
                                     "--interval",
                                     "12m",
                                     "--readings",
                                     utf8(folder / "sheet.csv"),
                                     "--in-device",
                                     utf8(folder / "in-place.csv"),
                                     "--tolerances",
                                     utf8(folder / "limits.csv"),
                                     utf8(fitted)});
    ASSERT_EQ(write.exitStatus, 0) << write.out << write.err;
    EXPECT_EQ(device.writes(), (std::vector<std::string>{
                                   SimulatedDevice::writeLine(0, Scale, Offset),
                                   SimulatedDevice::writeLine(1, Scale, Offset),
                               }));
    const nlohmann::json record = recordsIn(records, "device").at("day-1");
    for (int range = 0; range < 2; ++range) {
        SCOPED_TRACE(range);
        const nlohmann::json& got = record.at("calibration").at("ranges").at(range).at("fitted");
        EXPECT_EQ(got.at("scaleBits"), bitsOf(Scale));
        EXPECT_EQ(got.at("offsetBits"), bitsOf(Offset));
        EXPECT_EQ(fitDocument.at("ranges").at(range).at("fitted"), got);
    }
    EXPECT_EQ(record.at("references").at(0).at("id"), "SRC");

    // As left: what the device now shows, through the new constants.
    std::string asLeft = "range,phase,reference,reading\n";
    for (const int range : {0, 1}) {
        for (int tenths = range == 0 ? 5 : -75; tenths <= 95; tenths += 30) {
            const double raw = (tenths / 10.0 - 0.002) * 1.024;
            char reading[32];
            std::snprintf(reading, sizeof reading, "%.9f", raw * Scale + Offset);
            asLeft +=
                std::to_string(range) + ",as-left," + tenthsText(tenths) + "," + reading + "\n";
        }
    }
    writeFile(folder / "as-left.csv", asLeft);
    const ProgramRun left = runCli({"record", "--as-left", utf8(folder / "as-left.csv"), "--device",
                                    "day-1", "--records", utf8(records)});
    EXPECT_EQ(left.exitStatus, 0) << left.out << left.err;
    const nlohmann::json leftRecord = recordsIn(records, "as-left").at("day-1");
    ASSERT_EQ(leftRecord.at("ranges").size(), 2u);
    for (const nlohmann::json& range : leftRecord.at("ranges")) {
        EXPECT_EQ(range.at("decision"), "pass");
    }

    const ProgramRun due = runCli({"due", utf8(records), "--within", "30", "--json"});
    EXPECT_EQ(due.exitStatus, 0) << due.err;
    const nlohmann::json list = readJson(due.out);
    ASSERT_EQ(list.at("devices").size(), 1u);
    EXPECT_EQ(list.at("devices").at(0).at("device"), "day-1");
    EXPECT_EQ(list.at("devices").at(0).at("status"), "in date");
    EXPECT_EQ(list.at("devices").at(0).at("nextDue"), record.at("nextDue"));
    const fs::path reports = freshRecordsFolder("calibration-day-due");
    std::ofstream(reports / "due.json", std::ios::binary) << due.out;
    fs::remove_all(folder);
}

} // namespace
} // namespace tarnwick
