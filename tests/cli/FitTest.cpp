// fit run as the program: constants in place from a device's real record and
// from a calibration file, the fitted bits, the decisions, the new
// calibration file read back by check, and the refusals.
#include "CalibrationValue.h"
#include "FitRun.h"
#include "ProgramRun.h"
#include "ReadJson.h"
#include "Report.h"
#include "Sha256.h"
#include "SimulatedDevice.h"

#include <bit>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

// Eleven points on range 0 taken through 1.0025 and -0.004, and two on
// range 1; the expected bits were worked out apart, in exact arithmetic.
const std::string Readings = "range,phase,reference,reading\n"
                             "# bench 4, calibrator 7\n"
                             "0,as-found,0,0.0013\n"
                             "0,as-found,1,1.00127\n"
                             "0,as-found,2,2.00311\n"
                             "0,as-found,3,3.0049\n"
                             "0,as-found,4,4.00533\n"
                             "0,as-found,5,5.00718\n"
                             "0,as-found,6,6.0081\n"
                             "0,as-found,7,7.00977\n"
                             "0,as-found,8,8.01102\n"
                             "0,as-found,9,9.01245\n"
                             "0,as-found,10,10.0139\n"
                             "1,as-found,0,0.002\n"
                             "1,as-found,5,5.009\n"
                             "1,as-left,5,5.0001\n";
// Gives the constants the readings of range 0 were taken through, while range 1 has scale 1 and
// offset 0, so its readings stand for the unscaled values. The same text serves as a file to write
// to a device and as the --in-device file of a fit. Changing a number here changes the fitted bits
// expected below.
const std::string InPlace = "range,scale,offset\n0,1.0025,-0.004\n1,1,0\n";
// A point's limit is ofReading percent of the reference plus ofFullScale percent of the full scale
// plus absolute. At 5 V with a full scale of 10 V that is 0.005 + 0.004 = 0.009 V. For the ±10 V
// range the full scale is 10, not the span of 20. Range 0 also has an uncertainty of 1 mV, which
// its guard band takes off the limit.
const std::string Tolerances = "range,ofReading,ofFullScale,absolute,uncertainty,rule\n"
                               "0,0.1,0.04,0,0.001,guard-band\n"
                               "1,0.1,0.04,0,0,simple\n";

// Doubles whose plain shortest decimal the window's conversion, through an
// 80-bit long double, would take to the next double: the new file's texts
// must still read back to exactly these bits.
TEST(FitCommand, NewFileTextsConvertToExactlyTheFittedBits) {
    // The inputs are given as bit patterns so that no decimal literal has to be parsed on the way
    // in, which would bring in the very kind of conversion under test.
    for (const std::uint64_t bits : {0x3FFADD211AA7DC21u, 0x3FE55C1E53D8F66Bu, 0x3FE9838171C0E4FBu,
                                     0x3FF734D6F058137Du, 0x3FFFDF9DCB748AD9u}) {
        const double value = std::bit_cast<double>(bits);
        // The result is optional, so it is asserted before it is dereferenced. On failure the
        // plain shortest text is printed to show which value had none.
        const std::optional<std::string> text = calibrationText(value);
        ASSERT_TRUE(text) << shortestText(value);
        // Compares bits rather than doubles, so a result that is one unit off in the last place
        // fails with the text that caused it.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(ConvertCalibrationValue(*text, ".")), bits) << *text;
    }
    // For these values the plain shortest text already converts correctly, so calibrationText must
    // return it unchanged. An empty optional would compare unequal to the string and fail as well.
    for (const double value : {1.0, -0.004, 0.1, 1e-300, 0.0}) {
        EXPECT_EQ(calibrationText(value), shortestText(value));
    }
}

TEST(FitCommand, FromADevicesRecordToANewCalibrationFileOfTheSameBits) {
    const fs::path folder = scratchFolder("fit", "record");
    SimulatedDevice device;
    writeFile(folder / "in-place.csv", InPlace);
    const fs::path records = folder / "records";
    fs::create_directories(records);
    // This write is here for the record it leaves: the record holds the constants now in the
    // device, and the fit below takes them from it instead of from a calibration file.
    const ProgramRun write =
        runCli({"write", "--host", device.hostText(), "--device", "bench-4", "--operator", "tech",
                "--records", utf8(records), utf8(folder / "in-place.csv")});
    ASSERT_EQ(write.exitStatus, 0) << write.out << write.err;
    fs::path record;
    // The record's file name begins with the device's name but is not known in full, so the folder
    // is searched. Other files can lie there too, such as the folder's lock, and the prefix keeps
    // them out. If several names matched, the last one visited would be used; one write leaves
    // one.
    for (const auto& entry : fs::directory_iterator(records)) {
        if (entry.path().filename().string().starts_with("bench-4")) {
            record = entry.path();
        }
    }
    // Without this stop an empty path would go to fit as --in-device, and the test would fail
    // later with a less telling message.
    ASSERT_FALSE(record.empty());
    writeFile(folder / "sheet.csv", Readings);
    writeFile(folder / "limits.csv", Tolerances);
    const fs::path output = folder / "new.csv";
    const ProgramRun fit =
        runCli({"fit", "--in-device", utf8(record), "--tolerances", utf8(folder / "limits.csv"),
                "--output", utf8(output), "--json", utf8(folder / "sheet.csv")});
    ASSERT_EQ(fit.exitStatus, 0) << fit.out << fit.err;
    const nlohmann::json report = readJson(fit.out);
    EXPECT_EQ(report.at("kind"), "fit");
    EXPECT_EQ(report.at("inDevice").at("kind"), "record");
    const auto& ranges = report.at("ranges");
    ASSERT_EQ(ranges.size(), 2u);
    const auto& range0 = ranges.at(0);
    // These are the bits of 1.0025, so they show that the constants in place came through the
    // device's record without loss.
    EXPECT_EQ(range0.at("inPlace").at("scaleBits"), "3ff00a3d70a3d70a");
    EXPECT_EQ(range0.at("fitted").at("scaleBits"), "3ff004df7e47fa06");
    EXPECT_EQ(range0.at("fitted").at("offsetBits"), "bf72b9465e037fa9");
    // An exact comparison of doubles: the number printed in the JSON must read back to the same
    // double, not just to a close one.
    EXPECT_EQ(range0.at("residualDeviation"), 0.0004045648596835665);
    EXPECT_EQ(range0.at("fullScale"), 10);
    ASSERT_EQ(range0.at("points").size(), 11u);
    EXPECT_EQ(range0.at("points").at(0).at("line"), 3);
    EXPECT_EQ(range0.at("points").at(0).at("errorBefore"), 0.0013);
    // The percentage is of full scale, not of the reference, which is 0 at this point: 0.0013 / 10
    // x 100 = 0.013.
    EXPECT_EQ(range0.at("points").at(0).at("errorBeforePercent"), 0.013);
    // At reference 0 the share of the reading vanishes and only 0.04 % of 10 V is left, which is
    // 0.004 V.
    EXPECT_EQ(range0.at("points").at(0).at("limit"), 0.004);
    // 13.9 mV at 10 V, against 14 mV: within T, not within T - U.
    EXPECT_EQ(range0.at("points").at(10).at("decision"), "conditional pass");
    // A range is only as good as its worst point. The points up to 7 V pass (9.77 mV against 11 -
    // 1 = 10 mV), but those at 8, 9 and 10 V lie between T - U and T, so the range as a whole is a
    // conditional pass.
    EXPECT_EQ(range0.at("decision"), "conditional pass");
    EXPECT_EQ(range0.at("tolerance").at("rule"), "guard-band");
    const auto& range1 = ranges.at(1);
    // Range 1 has two as-found points; its as-left row takes no part in the fit. A line goes
    // through two points exactly, so there is no residual to give a deviation for, and the report
    // says null rather than 0.
    EXPECT_EQ(range1.at("residualDeviation"), nullptr);
    // 5.009 at 5 V is exactly at the limit of 9 mV: a pass.
    EXPECT_EQ(range1.at("points").at(1).at("decision"), "pass");
    EXPECT_EQ(range1.at("decision"), "pass");

    // The new file converts, as write would send it, to exactly the fitted bits.
    const ProgramRun check = runCli({"check", "--json", utf8(output)});
    ASSERT_EQ(check.exitStatus, 0) << check.out << check.err;
    const nlohmann::json checked = readJson(check.out);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(checked.at("ranges").at(i).at("scaleBits"),
                  ranges.at(i).at("fitted").at("scaleBits"));
        EXPECT_EQ(checked.at("ranges").at(i).at("offsetBits"),
                  ranges.at(i).at("fitted").at("offsetBits"));
    }

    // Never over a file that is there.
    const std::string before = contentOf(output);
    // Runs with the same output name as before, and with readings that are good, so the existing
    // file is the one reason to refuse. The status is 74 here, apart from the 1 for bad input and
    // the 64 for bad usage.
    const ProgramRun again = runCli(
        {"fit", "--in-device", utf8(record), "-o", utf8(output), utf8(folder / "sheet.csv")});
    EXPECT_EQ(again.exitStatus, 74);
    EXPECT_NE(again.err.find("is there already"), std::string::npos) << again.err;
    // The message alone would not show that the file was left as it was, so its content is
    // compared with the copy taken before the run.
    EXPECT_EQ(contentOf(output), before);
    fs::remove_all(folder);
}

TEST(FitCommand, ShowsTheConstantsErrorsAndDecisionsForPeople) {
    const fs::path folder = scratchFolder("fit", "text");
    writeFile(folder / "in-place.csv", InPlace);
    writeFile(folder / "sheet.csv", Readings);
    writeFile(folder / "limits.csv", Tolerances);
    // Without --json the report is text, and without --output no calibration file is asked for.
    // The constants in place come from a calibration file here, and the report has to name that
    // source.
    const ProgramRun run =
        runCli({"fit", "--in-device", utf8(folder / "in-place.csv"), "--tolerances",
                utf8(folder / "limits.csv"), utf8(folder / "sheet.csv")});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    // Each text is looked for on its own, so their order in the report is not checked. The numbers
    // are the same as in the JSON test and must change together with them.
    for (const std::string& expected : {
             std::string("the calibration file " + utf8(folder / "in-place.csv")),
             std::string("range 0 (0-10 V), 11 as-found points"),
             std::string("1.0011897023065344 (3ff004df7e47fa06)"),
             std::string("residual standard deviation: 0.0004045648596835665 V"),
             std::string("as found: conditional pass (guard-band)"),
             std::string("range 1 (\u00b110 V), 2 as-found points"),
             std::string("residual standard deviation: none, two points"),
             std::string("as found: pass (simple)"),
         }) {
        EXPECT_NE(run.out.find(expected), std::string::npos) << expected << "\n" << run.out;
    }
    fs::remove_all(folder);
}

TEST(FitCommand, RefusesBadInputWithTheFileAndLineAndWritesNothing) {
    const fs::path folder = scratchFolder("fit", "refusals");
    writeFile(folder / "in-place.csv", InPlace);
    writeFile(folder / "limits.csv", Tolerances);
    // Covers range 0 alone, while the readings include range 1, so a fit with these tolerances has
    // a range it cannot decide.
    writeFile(folder / "only-0.csv", "range,ofReading,ofFullScale,absolute,uncertainty,rule\n"
                                     "0,0.1,0.04,0,0,simple\n");
    // Both paths are fixed before the cases because the expected messages contain them. Each case
    // then reuses the same sheet and output names.
    const std::string sheet = utf8(folder / "sheet.csv");
    const std::string output = utf8(folder / "new.csv");
    // Each case gives a sheet, extra options, the status and a part of the message. In the second
    // case references 5 and 6 share the reading 5, so no slope can be worked out; the error points
    // at the first of the range's rows.
    const struct {
        std::string readings;
        std::vector<std::string> options;
        int status;
        std::string message;
    } cases[] = {
        {"range,phase,reference,reading\n0,as-found,5,5.0.9\n",
         {},
         1,
         sheet + ":2: reading \"5.0.9\" is not a decimal number"},
        {"range,phase,reference,reading\n0,as-found,5,5\n0,as-found,6,5\n",
         {},
         1,
         sheet + ":2: the as-found readings of range 0 are all alike"},
        {"range,phase,reference,reading\n5,as-found,5,5\n5,as-found,6,6\n",
         {},
         1,
         sheet + ":2: no constants in place are known for range 5"},
        {Readings,
         {"--tolerances", utf8(folder / "only-0.csv")},
         1,
         utf8(folder / "only-0.csv") + ": no tolerance for range 1"},
        {Readings,
         {"--tolerances", utf8(folder / "missing.csv")},
         1,
         utf8(folder / "missing.csv") + ": cannot be opened for reading"},
    };
    // The sheet is overwritten for each case while the output must stay absent throughout. A file
    // left by one case would therefore also fail the check in the cases after it.
    for (const auto& c : cases) {
        writeFile(sheet, c.readings);
        std::vector<std::string> args = {"fit", "--in-device", utf8(folder / "in-place.csv"),
                                         "--output", output};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(sheet);
        const ProgramRun run = runCli(args);
        EXPECT_EQ(run.exitStatus, c.status) << c.readings << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(output)) << c.readings;
    }
    // The sheet still holds the good readings of the last case, so only the missing --in-device
    // can be at fault. A wrong command line gives 64, where wrong file content gives 1.
    const ProgramRun noDevice = runCli({"fit", sheet});
    EXPECT_EQ(noDevice.exitStatus, 64);
    EXPECT_NE(noDevice.err.find("--in-device"), std::string::npos) << noDevice.err;
    const ProgramRun notForFit = runCli({"fit", "--in-device", sheet, "--host", "x", sheet});
    EXPECT_EQ(notForFit.exitStatus, 64);
    fs::remove_all(folder);
}

// The whole way: fit, write the fitted file with its readings, and the
// device's record holds the points, the constants in place, the fit and the
// decisions beside the bits written. The record stays for the schema check.
TEST(FitCommand, WriteWithReadingsPutsTheFitIntoTheRecord) {
    const fs::path folder = scratchFolder("fit", "write");
    writeFile(folder / "in-place.csv", InPlace);
    writeFile(folder / "sheet.csv", Readings);
    writeFile(folder / "limits.csv", Tolerances);
    const fs::path fitted = folder / "fitted.csv";
    // No tolerances are given to this fit, as they do not affect the constants. The decisions are
    // made in the write below, which gets the tolerances along with the readings.
    const ProgramRun fit = runCli({"fit", "--in-device", utf8(folder / "in-place.csv"), "-o",
                                   utf8(fitted), utf8(folder / "sheet.csv")});
    ASSERT_EQ(fit.exitStatus, 0) << fit.err;
    SimulatedDevice device;
    // The records go to a folder of their own, outside the scratch folder, because the scratch
    // folder is deleted at the end of the test.
    const fs::path records = freshRecordsFolder("fit-readings");
    // The constants to send come from the fitted file. The readings, the constants in place and
    // the tolerances are given so that the write can work out the fit again for the record.
    const ProgramRun write =
        runCli({"write", "--host", device.hostText(), "--device", "bench-5", "--operator", "tech",
                "--records", utf8(records), "--json", "--readings", utf8(folder / "sheet.csv"),
                "--in-device", utf8(folder / "in-place.csv"), "--tolerances",
                utf8(folder / "limits.csv"), utf8(fitted)});
    ASSERT_EQ(write.exitStatus, 0) << write.out << write.err;
    const nlohmann::json record = readJson(write.out);
    const auto& calibration = record.at("calibration");
    EXPECT_EQ(calibration.at("readings"), utf8(folder / "sheet.csv"));
    // A SHA-256 digest in hexadecimal has 64 digits; the length is checked here, not the digest
    // itself.
    EXPECT_EQ(calibration.at("readingsSha256").get<std::string>().size(), 64u);
    EXPECT_EQ(calibration.at("inDevice").at("kind"), "calibration file");
    const auto& range0 = calibration.at("ranges").at(0);
    EXPECT_EQ(range0.at("inPlace").at("scaleBits"), "3ff00a3d70a3d70a");
    EXPECT_EQ(range0.at("fitted").at("scaleBits"), "3ff004df7e47fa06");
    EXPECT_EQ(range0.at("decision"), "conditional pass");
    // The uncertainty is recorded as text, just as the tolerance file has it, and not as a JSON
    // number.
    EXPECT_EQ(range0.at("tolerance").at("uncertainty"), "0.001");
    EXPECT_EQ(calibration.at("ranges").at(1).at("points").at(1).at("decision"), "pass");
    // What the device got is what was fitted.
    EXPECT_EQ(record.at("ranges").at(0).at("scaleBits"), "3ff004df7e47fa06");
    EXPECT_EQ(record.at("ranges").at(0).at("offsetBits"), "bf72b9465e037fa9");
    EXPECT_EQ(record.at("ranges").at(0).at("kind"), "written");

    // A bad sheet stops the write before the device is met.
    writeFile(folder / "bad.csv", "range,phase,reference,reading\n0,as-found,1,x\n");
    const ProgramRun bad =
        runCli({"write", "--host", device.hostText(), "--readings", utf8(folder / "bad.csv"),
                "--in-device", utf8(folder / "in-place.csv"), utf8(fitted)});
    EXPECT_EQ(bad.exitStatus, 1);
    EXPECT_NE(bad.err.find(utf8(folder / "bad.csv") + ":2: reading \"x\""), std::string::npos)
        << bad.err;
    // Three wrong uses: readings without constants in place, constants in place without readings,
    // and either of them as an option beside --fleet. The fleet file named here is never created,
    // so status 64 also shows that the options are judged before that file is needed.
    for (const std::vector<std::string>& usage : {
             std::vector<std::string>{"write", "--host", device.hostText(), "--readings",
                                      utf8(folder / "sheet.csv"), utf8(fitted)},
             std::vector<std::string>{"write", "--host", device.hostText(), "--in-device",
                                      utf8(folder / "in-place.csv"), utf8(fitted)},
             std::vector<std::string>{"write", "--fleet", utf8(folder / "fleet.csv"), "--readings",
                                      utf8(folder / "sheet.csv"), "--in-device",
                                      utf8(folder / "in-place.csv")},
         }) {
        EXPECT_EQ(runCli(usage).exitStatus, 64) << usage[3];
    }
    fs::remove_all(folder);
}

// After the write, the as-left readings: a record of their own naming the
// write's record by its SHA-256, decided under the write's tolerances unless
// others are given, with an exit status that says whether every range passed.
TEST(FitCommand, AsLeftReadingsAreFiledAsARecordThatNamesTheWrite) {
    const fs::path folder = scratchFolder("fit", "as-left");
    writeFile(folder / "in-place.csv", InPlace);
    writeFile(folder / "sheet.csv", Readings);
    writeFile(folder / "limits.csv", Tolerances);
    SimulatedDevice device;
    const fs::path records = freshRecordsFolder("fit-as-left");
    // The file sent here is the one with the constants in place, not a fit of the sheet. The
    // as-left runs below need only the write's record and the tolerances it names.
    const ProgramRun write =
        runCli({"write", "--host", device.hostText(), "--device", "bench-6", "--operator", "tech",
                "--records", utf8(records), "--readings", utf8(folder / "sheet.csv"), "--in-device",
                utf8(folder / "in-place.csv"), "--tolerances", utf8(folder / "limits.csv"),
                utf8(folder / "in-place.csv")});
    ASSERT_EQ(write.exitStatus, 0) << write.err;
    fs::path writeRecord;
    for (const auto& entry : fs::directory_iterator(records)) {
        // The hyphen after the name keeps out a device whose name merely begins the same way, such
        // as bench-60.
        if (entry.path().filename().string().starts_with("bench-6-")) {
            writeRecord = entry.path();
        }
    }
    ASSERT_FALSE(writeRecord.empty());
    // Taken over the whole content of the record file, and before any as-left record joins it in
    // the folder. Each as-left record must name exactly this digest.
    const std::string writeSha256 = sha256Hex(contentOf(writeRecord));

    // The decisions are listed by range in the order of the record. In the first case the as-found
    // row of range 1 is 4 V off and would fail, so a pass there shows that as-found rows are left
    // out. In the second, 5.008 is 8 mV off, exactly T - U = 9 - 1, and still passes, as does
    // -5.009 at the limit on the negative side.
    const struct {
        std::string readings;
        std::vector<std::string> options;
        int status;
        std::vector<std::string> decisions;
    } cases[] = {
        // 9 mV at 5 V on 0-10 V: T exactly, within T + U: a conditional pass
        // under the write's guard band; range 1 passes at its limit.
        {"range,phase,reference,reading\n0,as-left,5,5.009\n0,as-left,0,0.0001\n"
         "1,as-left,5,5.009\n1,as-found,5,9\n",
         {},
         8,
         {"conditional pass", "pass"}},
        {"range,phase,reference,reading\n0,as-left,5,5.008\n1,as-left,-5,-5.009\n",
         {},
         0,
         {"pass", "pass"}},
        // Other tolerances, given: the simple rule passes 9 mV.
        {"range,phase,reference,reading\n0,as-left,5,5.009\n",
         {"--tolerances", utf8(folder / "simple.csv")},
         0,
         {"pass"}},
        {"range,phase,reference,reading\n1,as-left,5,5.0090001\n", {}, 8, {"fail"}},
    };
    // Has the limits and uncertainty of the write's own file for range 0 and differs only in the
    // rule, so the changed decision on 9 mV comes from the rule alone. It must exist before the
    // loop runs.
    writeFile(folder / "simple.csv", "range,ofReading,ofFullScale,absolute,uncertainty,rule\n"
                                     "0,0.1,0.04,0,0.001,simple\n");
    for (const auto& c : cases) {
        writeFile(folder / "left.csv", c.readings);
        std::vector<std::string> args = {"record",      "--as-left",  utf8(folder / "left.csv"),
                                         "--device",    "bench-6",    "--records",
                                         utf8(records), "--operator", "tech",
                                         "--json"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ProgramRun run = runCli(args);
        // Stops the test on a wrong status, since the output may then not be a record that can be
        // parsed. Status 8 means that the record was made but not every range passed.
        ASSERT_EQ(run.exitStatus, c.status) << c.readings << run.err;
        const nlohmann::json record = readJson(run.out);
        EXPECT_EQ(record.at("record"), "as-left");
        // From the second case on the folder also holds earlier as-left records, yet the new one
        // must still name the write and not one of those.
        EXPECT_EQ(record.at("write").at("sha256"), writeSha256);
        EXPECT_EQ(record.at("exitCode"), c.status);
        // A sheet may cover fewer ranges than the write did, and the record then has just those.
        // The sizes must agree before the decisions are compared by index.
        ASSERT_EQ(record.at("ranges").size(), c.decisions.size()) << c.readings;
        for (std::size_t i = 0; i < c.decisions.size(); ++i) {
            EXPECT_EQ(record.at("ranges").at(i).at("decision"), c.decisions[i]) << c.readings;
        }
    }
    // The as-left records beside the write's leave compare's view of the
    // folder as it was: the write is still the device's latest record.
    const ProgramRun compare = runCli({"compare", utf8(records), utf8(writeRecord)});
    EXPECT_EQ(compare.exitStatus, 0) << compare.out << compare.err;

    // The tolerance file changed since the write: refused unless given.
    writeFile(folder / "limits.csv", Tolerances + "2,1,1,0,0,simple\n");
    // The added row is for a range the sheet does not use, and the command is refused all the
    // same. The sheet is still the last case's, which would end with 8 if it were decided, so
    // status 1 marks the refusal.
    const ProgramRun changed =
        runCli({"record", "--as-left", utf8(folder / "left.csv"), "--device", "bench-6",
                "--records", utf8(records), "--operator", "tech"});
    EXPECT_EQ(changed.exitStatus, 1);
    EXPECT_NE(changed.err.find("has changed since the write's record was made"), std::string::npos)
        << changed.err;
    // No write was recorded for bench-7, so there is nothing for the as-left record to name.
    const ProgramRun unknown =
        runCli({"record", "--as-left", utf8(folder / "left.csv"), "--device", "bench-7",
                "--records", utf8(records), "--operator", "tech"});
    EXPECT_EQ(unknown.exitStatus, 1);
    EXPECT_NE(unknown.err.find("no record of the device \"bench-7\""), std::string::npos)
        << unknown.err;
    // Without --records there is no folder to look for the write in, which is a usage error and
    // not a missing record.
    EXPECT_EQ(runCli({"record", "--as-left", utf8(folder / "left.csv"), "--device", "bench-6"})
                  .exitStatus,
              64);
    fs::remove_all(folder);
}

} // namespace
} // namespace tarnwick
