// tarnwick-cli with a fleet file: many simulated devices written in one run,
// each device's line and the summary read against what each device itself
// printed, and fleet files that must send nothing at all.
#include "DeviceFaults.h"
#include "Outcomes.h"
#include "ProgramRun.h"
#include "QuorvixCodes.h"
#include "RangeTable.h"
#include "RefusingPort.h"
#include "SimulatedDevice.h"
#include "SystemError.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <thread>

#if !defined(_WIN32)
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves it to the program to declare `environ`. The tests that call posix_spawn hand it on,
// so the spawned program gets the test's own environment.
extern char** environ;
#endif

namespace tarnwick {
namespace {

// A folder of the test's own for a fleet file and its calibration files.
class FleetFolder {
public:
    // The clock value keeps apart the folders of test programs running at different times; the
    // counter keeps apart those of one process, even two made within the same clock tick, which
    // end in -0 and -1.
    FleetFolder() {
        static std::atomic<int> next{0};
        folder_ = std::filesystem::temp_directory_path() /
                  ("tarnwick-fleet-test-" +
                   std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) +
                   "-" + std::to_string(next++));
        std::filesystem::create_directories(folder_);
    }
    // The overload with an error code is used because a destructor must not throw: a file that
    // cannot be removed would otherwise end the whole test program instead of leaving a folder
    // behind.
    ~FleetFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    // The object owns the folder on disk. A copy would delete it when it went away, while the
    // first object was still using it.
    FleetFolder(const FleetFolder&) = delete;
    FleetFolder& operator=(const FleetFolder&) = delete;

    // Writes `name` (which may hold a subfolder) and returns its path as UTF-8.
    std::string write(const std::string& name, const std::string& content) {
        const std::filesystem::path file = folder_ / name;
        // Creating folders that are already there is no error, so the same call serves a plain
        // name and one such as "ranges/two.csv".
        std::filesystem::create_directories(file.parent_path());
        // Binary mode keeps the bytes as given on every platform, which the cases with "\r\n" and
        // those that compare the fleet file's bytes depend on. The stream is a temporary: it is
        // flushed and closed at the end of this statement, before a program can be started on the
        // file. An existing file is replaced, which some tests use to change fleet.csv.
        std::ofstream(file, std::ios::binary) << content;
        return path(name);
    }
    std::filesystem::path at(const std::string& name) const { return folder_ / name; }
    std::string path(const std::string& name) const {
        // In C++20 u8string() holds char8_t, which does not convert to std::string, so the bytes
        // are copied over one by one.
        const std::u8string text = (folder_ / name).u8string();
        return std::string(text.begin(), text.end());
    }

private:
    std::filesystem::path folder_;
};

const std::string CalibrationHeader = "range,scale,offset\n";
const std::string FleetHeader = "device,host,file\n";

// Every range with scale 1 and offset 0, as the fault table's devices expect.
std::string allRangesUntouched() {
    std::string rows = CalibrationHeader;
    for (int range = 0; range < RangeCount; ++range) {
        rows += std::to_string(range) + ",1,0\n";
    }
    return rows;
}

std::vector<std::string> linesOf(std::string text) {
    // Carriage returns go first, so output with Windows line ends compares equal to the same text
    // with plain newlines. The text is taken by value because it is changed here.
    std::erase(text, '\r');
    std::vector<std::string> lines;
    std::istringstream stream(text);
    // A newline at the very end adds no empty line: "a\nb\n" gives two lines. An empty line in the
    // middle is kept, so stray blank output makes a comparison fail.
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Looks the fault up by its exact name. The name must be one in the table, because the search
// result is dereferenced directly.
const UpdateFault& updateFault(const std::string& name) {
    const auto& faults = updateFaults();
    return *std::find_if(faults.begin(), faults.end(),
                         [&](const UpdateFault& fault) { return fault.name == name; });
}

// How a device's line names ranges 0 to `last` that came alike: alone by its
// label, a run by its first and last codes.
std::string rangesText(std::size_t first, std::size_t last) {
    // With `first` 4 and `last` 7 this gives "ranges 4-7"; with both 4 it gives "range 4" and the
    // label in brackets. `first` must be a valid index into RangeNames when the two are equal.
    return first == last
               ? "range " + std::to_string(first) + " (" + std::string(RangeNames[first]) + ")"
               : "ranges " + std::to_string(first) + "-" + std::to_string(last);
}

// What the device's line says of each range not written, from the kinds the
// fault table gives and the codes: the first failure's own, "connection lost"
// for the ranges after a broken connection. Neighbours of one kind and code
// are one run.
std::string rangesNotWritten(const UpdateFault& fault, const std::vector<std::uint32_t>& codes) {
    // `codes` needs an entry for every entry of `fault.kinds`, since both are read at the same
    // index. The loop has no step of its own in its header: it jumps from one run to the next at
    // the end of the body.
    std::string text;
    for (std::size_t range = 0; range < fault.kinds.size();) {
        std::size_t last = range;
        // The bound is tested before `last + 1` is used as an index, so the final range ends its
        // run without a read past the end. Kind and code must both agree: two neighbours refused
        // with different codes stay two parts of the text.
        while (last + 1 < fault.kinds.size() && fault.kinds[last + 1] == fault.kinds[range] &&
               codes[last + 1] == codes[range]) {
            ++last;
        }
        // A run of written ranges adds no text but still separates its neighbours. Failures at
        // ranges 1 and 6 with written ranges between them come out as two parts joined by "; ".
        if (fault.kinds[range] != WriteKind::Written) {
            text += (text.empty() ? "" : "; ") + rangesText(range, last) + " " +
                    kindText(fault.kinds[range]) + " " + std::to_string(codes[range]) + ": " +
                    codeMeaning(codes[range]);
        }
        range = last + 1;
    }
    return text;
}

// One device of each outcome, through the shared fault table: each line tells
// its device's outcome and every range not written; the exit status is the
// worst outcome's.
TEST(Fleet, EachDeviceEndsInItsOwnLineAndTheSummaryNamesThoseThatNeedAttention) {
    const UpdateFault& refusing = updateFault("fails chosen ranges");
    const UpdateFault& dropping = updateFault("drops after three writes");
    const ConnectFault& unreachable = connectFaults().front();
    // The expected line for bench-4 takes its error number from this table entry, while the device
    // is played by a RefusingPort. The two only belong together if the first entry is the one
    // where nothing listens, so a reordered table stops the test here.
    ASSERT_TRUE(unreachable.nothingListens);

    SimulatedDevice healthy;
    SimulatedDevice refused(refusing.deviceArgs);
    SimulatedDevice unconfirmed(dropping.deviceArgs);
    const RefusingPort nothing;

    FleetFolder folder;
    folder.write("all.csv", allRangesUntouched());
    // The file column holds a bare name, which is looked up beside the fleet file, and all four
    // devices share that one file.
    const std::string fleet = folder.write(
        "fleet.csv", FleetHeader + "bench-1," + healthy.hostText() + ",all.csv\n" + "bench-2," +
                         refused.hostText() + ",all.csv\n" + "bench-3," + unconfirmed.hostText() +
                         ",all.csv\n" + "bench-4," + nothing.hostText() + ",all.csv\n");
    const ProgramRun run = runCli({"write", "--fleet", fleet, "--jobs", "4"});
    // In the retry test below a refused device and one not reached end in 3. Here an unconfirmed
    // device is added to those two, and the status rises to 4.
    EXPECT_EQ(run.exitStatus, 4) << run.out << run.err;
    // Standard error is no terminal here: no progress line.
    EXPECT_EQ(run.err, "");

    // Code 0 stands at the ranges that were written. The two others must match what the device is
    // told to answer for ranges 1 and 6. 4294967295 is the largest 32-bit value, so printing it
    // through a signed type would show as -1 and fail.
    std::vector<std::uint32_t> refusedCodes(RangeCount, 0);
    refusedCodes[1] = 42;
    refusedCodes[6] = 4294967295u;
    // The whole vector can hold one code, although some ranges were written first:
    // rangesNotWritten skips written runs, so their codes never reach the text.
    std::vector<std::uint32_t> droppedCodes(RangeCount, quorvix::ErrorConnectionLost);
    std::vector<std::string> expected = {
        "bench-1  " + healthy.hostText() + "  written",
        "bench-2  " + refused.hostText() +
            "  refused: " + rangesNotWritten(refusing, refusedCodes) + "; check the device",
        "bench-3  " + unconfirmed.hostText() +
            "  unconfirmed: " + rangesNotWritten(dropping, droppedCodes) + "; write again",
        "bench-4  " + nothing.hostText() + "  not reached: could not connect: " +
            platform::systemErrorText(static_cast<std::uint32_t>(unreachable.error)) + " (error " +
            std::to_string(unreachable.error) +
            "); nothing was sent; check the device and its address, then write again",
    };
    std::vector<std::string> lines = linesOf(run.out);
    ASSERT_EQ(lines.size(), 6u) << run.out;
    EXPECT_EQ(lines[4], "4 devices: 1 written, 1 refused, 1 unconfirmed, 1 not reached");
    EXPECT_EQ(lines[5], "Need attention: bench-2, bench-3, bench-4");
    // The last two lines have been checked, so they are cut off and the four device lines can be
    // compared as one vector.
    lines.resize(4);
    EXPECT_EQ(lines, expected);

    // The devices are stopped before their writes are read, so the lists compared are final.
    healthy.stop();
    refused.stop();
    unconfirmed.stop();
    // What the program printed is not taken as proof: here the writes the devices themselves
    // recorded are compared, for the failed ones with the writes the fault table says were
    // answered.
    EXPECT_EQ(healthy.writes(), SimulatedDevice::untouchedWrites(RangeCount));
    EXPECT_EQ(refused.writes(), refusing.answeredWrites);
    EXPECT_EQ(unconfirmed.writes(), dropping.answeredWrites);
}

// The first device is slow and the others finish before it: the lines still
// come in the fleet file's order, and a file that names some ranges says how
// many.
TEST(Fleet, LinesComeInTheFleetFilesOrderWhateverFinishesFirst) {
    // The delay only matters together with three jobs: all three devices are written at once and
    // d0 ends last. With one job d0 would end first simply by starting first, and the order of the
    // lines would prove nothing.
    SimulatedDevice slow({"--delay-ms", "150"});
    SimulatedDevice quick;
    SimulatedDevice other;
    FleetFolder folder;
    folder.write("all.csv", allRangesUntouched());
    // The rows name range 5 before range 2, so a partial file out of range order is covered as
    // well.
    folder.write("two.csv", CalibrationHeader + "5,1,0\n2,1,0\n");
    const std::string fleet = folder.write(
        "fleet.csv", FleetHeader + "d0," + slow.hostText() + ",two.csv\n" + "d1," +
                         quick.hostText() + ",all.csv\n" + "d2," + other.hostText() + ",two.csv\n");
    const ProgramRun run = runCli({"write", "--fleet", fleet, "--jobs", "3"});
    EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
    // This ending appears for d0 and d2, whose file names two ranges. For d1, whose file names all
    // of them, the line ends at "written".
    const std::string partly =
        "  written, 2 of " + std::to_string(RangeCount) + " ranges in its file";
    EXPECT_EQ(linesOf(run.out), (std::vector<std::string>{
                                    "d0  " + slow.hostText() + partly,
                                    "d1  " + quick.hostText() + "  written",
                                    "d2  " + other.hostText() + partly,
                                    "3 devices: 3 written",
                                }));
    slow.stop();
    quick.stop();
    other.stop();
    EXPECT_EQ(slow.writes().size(), 2u);
    EXPECT_EQ(quick.writes().size(), static_cast<std::size_t>(RangeCount));
    EXPECT_EQ(other.writes().size(), 2u);
}

// The summary record of the run that started last in the folder `records`,
// as its path in UTF-8 (`prefix`).
std::string latestSummary(const std::filesystem::path& records, const std::string& prefix) {
    // Returns an empty string when the folder holds no summary; a caller that needs one must check
    // for that.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(records)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("summary-")) {
            names.push_back(name);
        }
    }
    // Shorter names sort first and equal lengths sort by their characters, so a number without
    // leading zeros sorts by value: a name ending in 9 comes before the same name ending in 10,
    // which a plain string comparison would reverse.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    return names.empty() ? std::string() : prefix + "/" + names.back();
}

// --retry writes again only what the earlier run's summary lists as needing
// attention, and only from a summary of those very bytes of the fleet file;
// any other is refused before a device is touched.
TEST(Fleet, ARetryWritesOnlyTheDevicesThatNeedAttention) {
    SimulatedDevice healthy;
    // This device answers range 0 with code 7 on every run, so it still needs attention after the
    // retry.
    SimulatedDevice refusing({"--fail", "0=7"});
    const RefusingPort nothing;
    FleetFolder folder;
    folder.write("one.csv", CalibrationHeader + "0,1,0\n");
    const std::string rows = FleetHeader + "d0," + healthy.hostText() + ",one.csv\n" + "d1," +
                             refusing.hostText() + ",one.csv\n" + "d2," + nothing.hostText() +
                             ",one.csv\n";
    const std::string fleet = folder.write("fleet.csv", rows);
    const std::string records = folder.path("records");
    std::filesystem::create_directories(folder.at("records"));
    const std::vector<std::string> recording = {"--records", records, "--operator", "T. Bench"};
    // Builds the full command line around the arguments given: command and fleet file in front,
    // recording options behind. `args` is a copy, so inserting into it leaves the caller's list
    // alone. `write({})` is thus a plain recorded run.
    const auto write = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"write", "--fleet", fleet});
        args.insert(args.end(), recording.begin(), recording.end());
        return runCli(args);
    };
    const ProgramRun first = write({});
    // An ASSERT, because the rest of the test rests on this run having ended with one device
    // written, one refused and one not reached.
    ASSERT_EQ(first.exitStatus, 3) << first.out << first.err;
    const std::string summary = latestSummary(folder.at("records"), records);
    ASSERT_FALSE(summary.empty());
    // Both devices must have their first write before the retry starts. Then a count of 2 at d1
    // later means exactly one more write, and a count still at 1 for d0 means none.
    ASSERT_EQ(healthy.waitForWrites(1).size(), 1u);
    ASSERT_EQ(refusing.waitForWrites(1).size(), 1u);

    const ProgramRun retry = write({"--retry", summary});
    EXPECT_EQ(retry.exitStatus, 3) << retry.out << retry.err;
    const std::vector<std::string> lines = linesOf(retry.out);
    // Two device lines, the count and the attention list: d0 was written the first time and gets
    // no line at all, not even one saying it was skipped.
    ASSERT_EQ(lines.size(), 4u) << retry.out;
    EXPECT_TRUE(lines[0].starts_with("d1  " + refusing.hostText() + "  refused")) << lines[0];
    EXPECT_TRUE(lines[1].starts_with("d2  " + nothing.hostText() + "  not reached")) << lines[1];
    EXPECT_EQ(lines[2], "2 devices: 1 refused, 1 not reached");
    EXPECT_EQ(refusing.waitForWrites(2).size(), 2u);
    // Its own summary lists only what it wrote, and serves the next retry.
    const std::string again = latestSummary(folder.at("records"), records);
    // The retry has put a summary of its own beside the first. If it had not, latestSummary would
    // find the first one again and the two paths would be equal.
    ASSERT_NE(again, summary);

    // This file names the same device, host and calibration file as d1 in the first one. It must
    // still be refused, which shows that a summary belongs to a file's content and not to the
    // devices listed in it.
    const std::string other =
        folder.write("other.csv", FleetHeader + "d1," + refusing.hostText() + ",one.csv\n");
    std::string deviceRecord;
    // A device's record has a name that starts with the device's name and a hyphen. The retry left
    // d0 out, so the record found here is the first run's.
    for (const auto& entry : std::filesystem::directory_iterator(folder.at("records"))) {
        if (entry.path().filename().string().starts_with("d0-")) {
            deviceRecord = records + "/" + entry.path().filename().string();
        }
    }
    ASSERT_FALSE(deviceRecord.empty());
    {
        // Only the file name is taken from `summary`. The folder comes from at() as a native path,
        // so its name is not pieced together from UTF-8 text again.
        std::ifstream in(folder.at("records") / std::filesystem::path(summary).filename(),
                         std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        const std::size_t field = text.find("\"fleetSha256\"");
        ASSERT_NE(field, std::string::npos);
        // As a summary of a version that did not hold the field.
        text.erase(field, text.find('\n', field) + 1 - field);
        folder.write("records/old-summary.json", text);
    }
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string says;
    };
    // Each entry gives a different reason to refuse the summary. "not a record" passes the fleet
    // file as its own summary, and the message has to name that path.
    const std::vector<Case> cases = {
        {"of another fleet file", {"--fleet", other, "--retry", summary}, "another fleet file"},
        {"a device's record", {"--fleet", fleet, "--retry", deviceRecord}, "not a run's summary"},
        {"not a record", {"--fleet", fleet, "--retry", fleet}, fleet},
        {"not there", {"--fleet", fleet, "--retry", records + "/none.json"}, "none.json"},
        {"of an earlier version",
         {"--fleet", fleet, "--retry", records + "/old-summary.json"},
         "does not say which fleet file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"write"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProgramRun run = runCli(args);
        // Status 1 stands for input that was read and refused. Wrong use of the options ends in
        // 64, as the --host case further down does.
        EXPECT_EQ(run.exitStatus, 1) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("; nothing was sent to any device"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
    // The fleet file changed since: its summaries are another file's.
    folder.write("fleet.csv", rows + "# d2 moved\n");
    // The added row is a comment, so the devices are the same as before, and the summary is
    // refused all the same because the bytes differ. The path is the one the summary was made for,
    // so the message speaks of a change instead of another fleet file.
    const ProgramRun changed = runCli({"write", "--fleet", fleet, "--retry", summary});
    EXPECT_EQ(changed.exitStatus, 1) << changed.err;
    EXPECT_NE(changed.err.find("before it changed"), std::string::npos) << changed.err;

    // Here the options themselves do not fit together, so the status is 64 even though the summary
    // and the calibration file both exist.
    const ProgramRun alone =
        runCli({"write", "--host", healthy.hostText(), "--retry", summary, folder.path("one.csv")});
    EXPECT_EQ(alone.exitStatus, 64) << alone.err;
    EXPECT_NE(alone.err.find("--retry is for --fleet"), std::string::npos) << alone.err;

    healthy.stop();
    refusing.stop();
    // d0 once, by the first run; d1 by the first run and the retry only.
    EXPECT_EQ(healthy.writes().size(), 1u);
    EXPECT_EQ(refusing.writes().size(), 2u);
}

// A retry of a run that wrote every device writes nothing.
TEST(Fleet, ARetryOfARunThatWroteEveryDeviceWritesNothing) {
    SimulatedDevice healthy;
    FleetFolder folder;
    folder.write("one.csv", CalibrationHeader + "0,1,0\n");
    const std::string fleet =
        folder.write("fleet.csv", FleetHeader + "d0," + healthy.hostText() + ",one.csv\n");
    const std::string records = folder.path("records");
    std::filesystem::create_directories(folder.at("records"));
    // Status 0 means the one device was written, so the summary lists nothing that needs
    // attention. The test would show nothing if this run failed, hence the ASSERT.
    ASSERT_EQ(runCli({"write", "--fleet", fleet, "--records", records, "--operator", "T. Bench"})
                  .exitStatus,
              0);
    const std::string summary = latestSummary(folder.at("records"), records);
    ASSERT_EQ(healthy.waitForWrites(1).size(), 1u);
    const ProgramRun retry = runCli({"write", "--fleet", fleet, "--retry", summary});
    EXPECT_EQ(retry.exitStatus, 0) << retry.err;
    // With nothing to write there is no count line either: standard output stays empty, the notice
    // goes to standard error, and the status is still 0.
    EXPECT_EQ(retry.out, "");
    EXPECT_NE(retry.err.find("nothing to write again"), std::string::npos) << retry.err;
    healthy.stop();
    EXPECT_EQ(healthy.writes().size(), 1u);
}

// Calibration files are found from the fleet file's folder, a file that
// several devices share is read once, and check touches no device.
TEST(Fleet, CheckReadsTheWholeFleetWithoutADevice) {
    SimulatedDevice device;
    FleetFolder folder;
    // The calibration file lies in a subfolder of the test's folder, and the fleet file names it
    // relative to itself. Reading it from the working directory instead would not find it.
    folder.write("ranges/two.csv", CalibrationHeader + "3,1,0\n0,2,0\n");
    // The file opens with a UTF-8 byte order mark, mixes "\n" with "\r\n" and has a comment and an
    // empty line between header and rows; none of these may count as a fault. The second host is
    // from a block reserved for documentation, so no device stands behind it.
    const std::string fleet =
        folder.write("fleet.csv", "\xEF\xBB\xBF" + FleetHeader + "# the bench\r\n\r\n" + "a," +
                                      device.hostText() + ",ranges/two.csv\r\n" +
                                      "b,192.0.2.7:1,ranges/two.csv\r\n");
    // The option and its value are joined by "=" here, where the other tests pass them as two
    // arguments.
    const ProgramRun run = runCli({"check", "--fleet=" + fleet});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    const std::string two = folder.path("ranges/two.csv");
    EXPECT_EQ(linesOf(run.out), (std::vector<std::string>{
                                    "a  " + device.hostText() + "  " + two + "  2 of 8 ranges",
                                    "b  192.0.2.7:1  " + two + "  2 of 8 ranges",
                                    "2 devices ready to write.",
                                }));
    device.stop();
    // The device was listening at the host given in the fleet file, so an empty list means that
    // check sent it no write.
    EXPECT_EQ(device.writes(), std::vector<std::string>{});
}

// Any fault in the fleet file or in a calibration file it names sends
// nothing anywhere, and names the fleet file's line.
TEST(Fleet, ABadFleetSendsNothingToAnyDevice) {
    SimulatedDevice device;
    const std::string host = device.hostText();
    const std::string good = "a," + host + ",good.csv\n";
    struct Case {
        const char* name;
        std::string fleet;
        // After "<fleet file>:"; the system's reason may follow.
        std::string message;
    };
    FleetFolder folder;
    folder.write("good.csv", CalibrationHeader + "0,1,0\n");
    folder.write("bad.csv", CalibrationHeader + "0,1,0\n1,1,1e309\n");
    const std::string fleetPath = folder.path("fleet.csv");
    // Cuts the nine characters of "fleet.csv" off the path and keeps the separator before them,
    // whichever one the platform uses, so that file names can be appended as the program prints
    // them.
    const std::string dir = fleetPath.substr(0, fleetPath.size() - std::string("fleet.csv").size());
    const std::vector<Case> cases = {
        {"another header", "device,address,file\n" + good,
         "1: the first line must be the header \"device,host,file\""},
        {"a field short", FleetHeader + good + "b," + host + "\n",
         "3: 2 fields where 3 are expected (device,host,file)"},
        {"a field too many", FleetHeader + good + "b,h,good.csv,x\n",
         "3: 4 fields where 3 are expected (device,host,file)"},
        {"no name", FleetHeader + good + ",h,good.csv\n", "3: the device name is empty"},
        {"no host", FleetHeader + good + "b,,good.csv\n", "3: the host is empty"},
        {"quotes", FleetHeader + good + "\"b\",h,good.csv\n",
         "3: quoted fields are not understood; write the values without quotes"},
        {"a control character", FleetHeader + good + "b,h\x1b,good.csv\n",
         "3: the host \"h\\x1b\" holds a control character"},
        {"a name twice", FleetHeader + good + "a,h,good.csv\n",
         "3: device a given twice (first on line 2)"},
        {"a host twice", FleetHeader + good + "b," + host + ",good.csv\n",
         "3: host " + host + " given twice (first on line 2)"},
        {"a bad entry", FleetHeader + good + "b,h,bad.csv\n",
         "3: device b: " + dir + "bad.csv:3: offset of range 1: Floating point overflow"},
        {"no such calibration file", FleetHeader + good + "b,h,none.csv\n",
         "3: device b: " + dir + "none.csv: cannot be opened for reading: "},
        {"no devices", "# empty\n" + FleetHeader, "2: no devices after the header"},
        {"empty", "", " no header \"device,host,file\" and no devices: the file is empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case overwrites the same file, so the path in the expected prefix stays the same.
        folder.write("fleet.csv", c.fleet);
        const std::string prefix = "tarnwick-cli: " + fleetPath + ":" + c.message;
        // Both commands must find the same fault and word it the same way. The closing words about
        // nothing being sent are required of write alone.
        for (const char* command : {"write", "check"}) {
            const ProgramRun run = runCli({command, "--fleet", fleetPath});
            EXPECT_EQ(run.exitStatus, 1) << run.err;
            EXPECT_EQ(run.out, "");
            std::string err = run.err;
            std::erase(err, '\r');
            // Compared from the start only, because the system's own reason can follow, as it does
            // for the missing calibration file.
            EXPECT_TRUE(err.starts_with(prefix)) << err << "\nwanted: " << prefix;
            // `command` is a plain character pointer. Made into a std::string, it is compared by
            // its text and not by its address.
            if (std::string(command) == "write") {
                EXPECT_TRUE(err.ends_with("; nothing was sent to any device\n")) << err;
            }
        }
    }
    device.stop();
    EXPECT_EQ(device.writes(), std::vector<std::string>{});
}

// Wrong combinations and values must end in status 64 with a pointer to the help. The calibration
// file the fleet names is never created, so a program that read the fleet before judging its
// arguments would end in 1, as for a bad fleet file.
TEST(Fleet, WrongUsageOfTheFleetOptions) {
    FleetFolder folder;
    const std::string fleet = folder.write("fleet.csv", FleetHeader + "a,h,x.csv\n");
    // 0 and 65 lie outside the accepted number of jobs on either side, and "2x" is a number with
    // something after it, which must not pass as 2. --jobs is also refused for check, and for
    // write with a single host.
    const std::vector<std::vector<std::string>> usages = {
        {"write", "--fleet", fleet, "--host", "127.0.0.1"},
        {"write", "--fleet", fleet, "extra.csv"},
        {"write", "--fleet", fleet, "--json"},
        {"write", "--fleet", fleet, "--jobs", "0"},
        {"write", "--fleet", fleet, "-j", "65"},
        {"write", "--fleet", fleet, "--jobs=2x"},
        {"write", "--fleet", fleet, "--fleet", fleet},
        {"check", "--fleet", fleet, "--jobs", "2"},
        {"write", "--host", "127.0.0.1", "--jobs", "2", "x.csv"},
        {"connect", "--fleet", fleet},
    };
    for (const auto& args : usages) {
        // The whole command line goes into the trace, because the cases have no names by which a
        // failure could be told apart.
        std::string shown;
        for (const std::string& arg : args) {
            shown += " " + arg;
        }
        SCOPED_TRACE("tarnwick-cli" + shown);
        const ProgramRun run = runCli(args);
        EXPECT_EQ(run.exitStatus, 64);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("Try 'tarnwick-cli --help'."), std::string::npos) << run.err;
    }
}

#if !defined(_WIN32)
// Ctrl+C stops the fleet: the device under way finishes its range and is let
// go, the others are not started, and each says so.
TEST(Fleet, CtrlCLetsTheDeviceUnderWayFinishItsRangeAndStartsNoOther) {
    std::vector<std::unique_ptr<SimulatedDevice>> devices;
    FleetFolder folder;
    folder.write("all.csv", allRangesUntouched());
    std::string rows = FleetHeader;
    // Every device answers 100 ms late, so writing all its ranges takes long enough for the signal
    // to arrive in the middle of the first one.
    for (int i = 0; i < 3; ++i) {
        devices.push_back(
            std::make_unique<SimulatedDevice>(std::vector<std::string>{"--delay-ms", "100"}));
        rows += "d" + std::to_string(i) + "," + devices.back()->hostText() + ",all.csv\n";
    }
    const std::string fleet = folder.write("fleet.csv", rows);
    const std::string output = folder.path("out.txt");

    // The program is spawned here directly because the test needs its process id to send the
    // signal. Its output goes to a file, which cannot fill up and block it while the test waits.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // With one job the second and third devices are still waiting their turn when the signal
    // comes.
    std::vector<std::string> args = {TARNWICK_CLI_PATH, "write", "--fleet", fleet, "--jobs", "1"};
    std::vector<char*> argv;
    // The pointers lead into the strings of `args`, so `args` must stay unchanged and alive until
    // the program has been spawned.
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    // A null pointer marks the end of the argument list for posix_spawn.
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The first device has taken a range: the run is under way.
    EXPECT_FALSE(devices[0]->waitForWrites(1).empty());
    ::kill(pid, SIGINT);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // A process killed by SIGINT has not exited in this sense. The check shows that the program
    // handled the signal and ended by itself.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 5);

    std::ifstream stream(output);
    std::stringstream content;
    content << stream.rdbuf();
    const std::vector<std::string> lines = linesOf(content.str());
    for (auto& device : devices) {
        device->stop();
    }
    // How many ranges were written before the signal took hold depends on timing, so the expected
    // text is built from the device's own count. With 2 of 8 taken it says "ranges 2-7"; with 7
    // taken, "range 7" and its label. The two checks after this keep that span from being the
    // whole set or empty.
    const std::size_t taken = devices[0]->writes().size();
    ASSERT_GE(taken, 1u);
    ASSERT_LT(taken, static_cast<std::size_t>(RangeCount));
    const std::string stopped =
        rangesText(taken, RangeCount - 1) + " not sent: stopped; write again";
    const std::string notStarted =
        "  not started: stopped before its turn; nothing was sent; write again";
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "d0  " + devices[0]->hostText() + "  interrupted: " + stopped,
                         "d1  " + devices[1]->hostText() + notStarted,
                         "d2  " + devices[2]->hostText() + notStarted,
                         "3 devices: 1 interrupted, 2 not started",
                         "Need attention: d0, d1, d2",
                     }));
    EXPECT_EQ(devices[1]->writes(), std::vector<std::string>{});
    EXPECT_EQ(devices[2]->writes(), std::vector<std::string>{});
}

// A device's line is printed as soon as every device before it has finished:
// the first device's line comes while the slow second is still being written,
// and the third, though finished (its record is there), waits for it.
TEST(Fleet, ALineIsPrintedOnceEveryDeviceBeforeItHasFinished) {
    SimulatedDevice quick;
    // Its greeting and its one answer each 1.5 s away, within the library's
    // time limits: the checks below have three seconds to see it unfinished.
    SimulatedDevice slow({"--delay-ms", "1500"});
    SimulatedDevice last;
    FleetFolder folder;
    folder.write("one.csv", CalibrationHeader + "0,1,0\n");
    const std::string fleet = folder.write(
        "fleet.csv", FleetHeader + "d0," + quick.hostText() + ",one.csv\n" + "d1," +
                         slow.hostText() + ",one.csv\n" + "d2," + last.hostText() + ",one.csv\n");
    const std::filesystem::path records = folder.path("records");
    std::filesystem::create_directories(records);

    // A pipe and not a file: the test has to see when each line arrives, while the program is
    // still running.
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in this order in the new process. The write end must become standard output
    // before its first descriptor is closed. The read end is closed there too, so that it stays
    // with the test alone.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    // Three jobs let all three devices run at once. The records are what shows that a device has
    // finished when its line is still held back.
    std::vector<std::string> args = {TARNWICK_CLI_PATH, "write",   "--fleet",   fleet,
                                     "--jobs",          "3",       "--records", records.string(),
                                     "--operator",      "T. Bench"};
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);

    // What standard output holds once `wanted` has come, or `wait` is over.
    std::string shown;
    // The text gathers in `shown` over all calls, so a call whose text has already come returns at
    // once. Running out of time is not reported: the caller judges by what `shown` holds.
    const auto readUntil = [&](const std::string& wanted, std::chrono::milliseconds wait) {
        const auto end = std::chrono::steady_clock::now() + wait;
        while (shown.find(wanted) == std::string::npos) {
            // The time left is worked out anew each time round, so output that comes in small
            // pieces cannot stretch the wait beyond `wait`.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            pollfd ready{out[0], POLLIN, 0};
            // The time is checked first because poll takes a negative timeout as no limit. A
            // result of 0 means the time ran out and -1 an error; both end the wait.
            if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
                return;
            }
            char buffer[256];
            const ssize_t got = ::read(out[0], buffer, sizeof buffer);
            // 0 means that the program's side is closed and -1 an error, so nothing more will come
            // in either case.
            if (got <= 0) {
                return;
            }
            shown.append(buffer, static_cast<std::size_t>(got));
        }
    };
    const auto hasRecord = [&](const std::string& device) {
        for (const auto& entry : std::filesystem::directory_iterator(records)) {
            // The hyphen is part of the comparison: without it "d1" would also match the records
            // of a device called "d10".
            if (entry.path().filename().string().starts_with(device + "-")) {
                return true;
            }
        }
        return false;
    };
    const std::string written =
        "  written, 1 of " + std::to_string(RangeCount) + " ranges in its file";
    // The newline is included, so the wait lasts until the line is complete.
    const std::string first = "d0  " + quick.hostText() + written + "\n";
    readUntil(first, std::chrono::seconds(10));
    EXPECT_EQ(shown, first);
    // Looks every 10 ms, for at most 10 s, whether the third device's record is there. From then
    // on a missing d2 line means it is being held back, not that the device is still at work.
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         !hasRecord("d2") && std::chrono::steady_clock::now() < end;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(hasRecord("d2"));
    // This wait is meant to run out: it gives a line printed too early 50 ms to arrive, and the
    // comparison after it would then fail.
    readUntil("d2", std::chrono::milliseconds(50));
    EXPECT_EQ(shown, first);
    // The slow device was still under way all along.
    EXPECT_FALSE(hasRecord("d1"));

    readUntil("3 devices", std::chrono::seconds(10));
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::close(out[0]);
    // The exit status has a meaning only for a process that exited, hence the order of the two
    // tests.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(linesOf(shown), (std::vector<std::string>{
                                  "d0  " + quick.hostText() + written,
                                  "d1  " + slow.hostText() + written,
                                  "d2  " + last.hostText() + written,
                                  "3 devices: 3 written",
                              }));
}

// On a terminal, standard error shows how far the fleet has come, and the
// line is gone before each device's line and at the end.
TEST(Fleet, AProgressLineOnATerminalThatLeavesNothingBehind) {
    SimulatedDevice first;
    SimulatedDevice second({"--fail", "0=7"});
    FleetFolder folder;
    folder.write("one.csv", CalibrationHeader + "0,1,0\n");
    const std::string fleet =
        folder.write("fleet.csv", FleetHeader + "a," + first.hostText() + ",one.csv\n" + "b," +
                                      second.hostText() + ",one.csv\n");
    const std::string output = folder.path("out.txt");

    // A pseudo-terminal: the test holds this side and the program gets the other as its standard
    // error. O_NOCTTY keeps it from becoming the test's controlling terminal.
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    // Granting and unlocking must both come before the other side is opened, which the spawned
    // program's file actions do.
    ASSERT_EQ(::grantpt(terminal), 0);
    ASSERT_EQ(::unlockpt(terminal), 0);
    // ptsname returns a buffer of its own that a later call may overwrite, so the name is copied
    // at once.
    const std::string side = ::ptsname(terminal);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Only standard error is the terminal. Standard output goes to the file, so the bytes read
    // from the terminal are the progress line's alone and can be compared exactly.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, side.c_str(), O_RDWR | O_NOCTTY, 0);
    posix_spawn_file_actions_addclose(&actions, terminal);
    // One job makes the devices take turns, a and then b, so the progress lines come in one fixed
    // sequence. "-j1" also covers the short option with its value attached.
    std::vector<std::string> args = {TARNWICK_CLI_PATH, "write", "--fleet", fleet, "-j1"};
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    std::string shown;
    char buffer[256];
    // Read until the program's side closes (EIO once no process holds it).
    for (ssize_t got; (got = ::read(terminal, buffer, sizeof buffer)) > 0;) {
        shown.append(buffer, static_cast<std::size_t>(got));
    }
    int status = 0;
    // Collected only after the terminal has been read to its end. Waiting first could block both
    // sides if the program filled the terminal's buffer.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::close(terminal);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
    // Each shown, then blanked out before the next and at the end.
    std::string expected;
    // The middle line is the moment between the devices: a is done and b not yet begun. No line
    // with 2/2 follows, because the run is over once b has finished.
    for (const std::string line :
         {"0/2 devices, 0 need attention; under way: a", "1/2 devices, 0 need attention",
          "1/2 devices, 0 need attention; under way: b"}) {
        // A line is followed by a return to the start of the row, as many spaces as it had
        // characters, and another return. The middle one is 29 characters long, so 29 spaces cover
        // it and the cursor is back at the left edge.
        expected += line + "\r" + std::string(line.size(), ' ') + "\r";
    }
    EXPECT_EQ(shown, expected);

    std::ifstream stream(output);
    std::stringstream content;
    content << stream.rdbuf();
    // The result still reaches standard output in full, down to the attention list, which names
    // the one refused device.
    EXPECT_EQ(linesOf(content.str()).back(), "Need attention: b");
}
#endif

} // namespace
} // namespace tarnwick
