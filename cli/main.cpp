// tarnwick-cli: checks a calibration file and writes it into a device, for
// benches and batches. The same core as the window: the file's entries are
// converted by the window's rule, the device is reached by the window's
// procedures, and the last line printed is what the window's caption would
// say. See `tarnwick-cli --help` and man tarnwick-cli.
#include "BoundLibrary.h"
#include "CalibrationFile.h"
#include "Compare.h"
#include "Console.h"
#include "DeviceName.h"
#include "Files.h"
#include "Fleet.h"
#include "Host.h"
#include "Options.h"
#include "PrintableText.h"
#include "ProgramEntry.h"
#include "RangeTable.h"
#include "Record.h"
#include "Report.h"
#include "Sha256.h"
#include "SystemError.h"
#include "Text.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

namespace {

// Wrong usage, as sysexits' EX_USAGE: apart from the outcomes 0 to 4.
constexpr int UsageExit = 64;
// The device library cannot be loaded, as sysexits' EX_UNAVAILABLE.
constexpr int LibraryExit = 69;
// The report or a record could not be written out (a full disk, a closed
// pipe, a records folder that is not there).
constexpr int OutputExit = 74;
// Devices written at a time with --fleet: the work is waiting on devices.
constexpr unsigned DefaultJobs = 4;
constexpr unsigned MaxJobs = 64;

struct Invocation {
    std::string command;
    std::string host;
    bool hostGiven = false;
    std::string file;
    bool json = false;
    std::optional<std::string> device;
    std::optional<std::string> operatorName;
    std::optional<std::string> records;
};

// One line on standard error; outside text in it is already printable.
void say(const std::string& message) {
    std::fputs(("tarnwick-cli: " + message + "\n").c_str(), stderr);
}

int usageError(const std::string& message) {
    say(printableText(message));
    std::fputs("Try 'tarnwick-cli --help'.\n", stderr);
    return UsageExit;
}

bool writeOut(const std::string& output) {
    std::fwrite(output.data(), 1, output.size(), stdout);
    return std::fflush(stdout) == 0 && !std::ferror(stdout);
}

int finish(const std::string& output) {
    if (!writeOut(output)) {
        say("the report could not be written to standard output");
        return OutputExit;
    }
    return 0;
}

// The window hands the address to the library as the system converts typed
// text; the same conversion here, so that an address connects alike from the
// window and from a script.
std::string deviceHostText(const std::string& host) {
    return platform::narrowSystemText(host);
}

std::string utcText(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    return utcTimestamp(duration_cast<seconds>(time.time_since_epoch()).count());
}

std::string now() {
    return utcText(std::chrono::system_clock::now());
}

// The records folder, tried before any device is touched: a folder that is
// not there must not turn up only after the devices were written.
bool recordsFolderUsable(const std::optional<std::string>& folder) {
    std::uint32_t error = 0;
    if (!folder || platform::canCreateFilesIn(*folder, error)) {
        return true;
    }
    say(printableText("cannot write records into " + *folder + ": " +
                      platform::systemErrorText(error)) +
        "; nothing was sent");
    return false;
}

// Loads the device library for a command that meets a device; none, with
// the reason said, when it cannot be used.
std::optional<BoundLibrary> bindDeviceLibrary() {
    try {
        return std::optional<BoundLibrary>(std::in_place);
    } catch (const DeviceLibraryUnavailable& unavailable) {
        say(printableText(unavailable.message()) + "; nothing was sent");
        return std::nullopt;
    }
}

// A single write's outcome in the fleet's words, for its summary record.
DeviceOutcome deviceOutcomeOf(Outcome outcome) {
    switch (outcome) {
    case Outcome::Written:
        return DeviceOutcome::Written;
    case Outcome::Refused:
        return DeviceOutcome::Refused;
    case Outcome::Unconfirmed:
        return DeviceOutcome::Unconfirmed;
    case Outcome::ConnectFailed:
        return DeviceOutcome::NotReached;
    case Outcome::Interrupted:
        return DeviceOutcome::Interrupted;
    case Outcome::Checked:
    case Outcome::BadFile:
        break;
    }
    return DeviceOutcome::NotStarted;
}

// What a run came to in the outcome's terms, whatever the report shows.
Outcome outcomeOf(const UpdateOutcome& update) {
    if (update.mustWriteAgain()) {
        return Outcome::Unconfirmed;
    }
    return update.count(WriteKind::Refused) != 0 ? Outcome::Refused : Outcome::Written;
}

// A write's ranges in order over the open connection, each even after another
// failed; a request to stop (Ctrl+C) lets the range under way finish and sends
// no other.
Outcome writeUntilStopped(const DeviceLibrary& calls, std::uint32_t handle,
                          const std::vector<RangeValues>& values, UpdateOutcome& update) {
    for (const RangeValues& range : values) {
        if (platform::interruptRequested()) {
            const Outcome sent = outcomeOf(update);
            return sent == Outcome::Unconfirmed ? sent : Outcome::Interrupted;
        }
        writeRange(calls, handle, range, update);
    }
    return outcomeOf(update);
}

// Checks the file, then for write and connect meets the device.
int run(const Invocation& invocation) {
    Report report;
    report.command = invocation.command;
    report.file = invocation.file;
    // Only the JSON report and the records have them; reading the zone data
    // and hashing the library cost a text report time.
    const bool recorded = invocation.json || invocation.records;
    if (recorded) {
        report.time = now();
        report.facts = runFacts(invocation.operatorName);
        report.facts.device = invocation.device;
        report.facts.startTime = report.time;
    }
    if (invocation.hostGiven) {
        report.host = invocation.host;
    }
    if (invocation.command != "connect") {
        try {
            const std::string bytes = readCalibrationBytes(invocation.file);
            const CalibrationFile file = parseCalibrationFile(bytes, invocation.file);
            report.values = prepareRanges(file);
            report.rows = file.rows;
            if (recorded) {
                report.facts.fileSha256 = sha256Hex(bytes);
            }
        } catch (const CalibrationFileError& error) {
            report.outcome = Outcome::BadFile;
            report.error = error.message();
        }
    }
    if (report.outcome != Outcome::BadFile && invocation.command != "check") {
        if (!recordsFolderUsable(invocation.records)) {
            return OutputExit;
        }
        const std::optional<BoundLibrary> library = bindDeviceLibrary();
        if (!library) {
            return LibraryExit;
        }
        if (recorded) {
            report.facts.library = library->facts();
        }
        if (invocation.command == "write") {
            platform::catchInterrupt();
        }
        const DeviceLibrary& calls = library->functions();
        const ConnectOutcome connection = connectDevice(calls, deviceHostText(invocation.host));
        report.connection = connection;
        if (!connection.connected()) {
            report.outcome = Outcome::ConnectFailed;
        } else {
            report.outcome = Outcome::Written;
            if (invocation.command == "write") {
                report.update.emplace();
                report.outcome =
                    writeUntilStopped(calls, connection.handle, report.values, *report.update);
            }
            disconnectDevice(calls, connection.handle);
        }
    }
    if (recorded) {
        report.facts.endTime = now();
    }
    const bool failed = exitCode(report.outcome) != 0;
    if (failed) {
        say(outcomeSummary(report));
    }
    // What the device got goes to standard error once, with the first line
    // that says something else was lost.
    bool told = failed;
    const auto tell = [&](const std::string& problem) {
        say(problem + (told ? std::string() : "; " + outcomeSummary(report)));
        told = true;
    };
    bool recordsLost = false;
    if (invocation.records) {
        // The records first: a report that cannot be printed never costs one.
        std::string problem;
        const std::string name = invocation.device.value_or(invocation.host);
        const std::optional<std::string> record = saveRecord(
            *invocation.records, recordStem(name, report.time), jsonReport(report), problem);
        if (!record) {
            tell(printableText(problem));
        }
        RunSummary summary;
        summary.command = report.command;
        summary.facts = report.facts;
        summary.exitCode = exitCode(report.outcome);
        summary.devices.push_back(
            {name, invocation.host, deviceOutcomeText(deviceOutcomeOf(report.outcome)), record});
        const bool summarySaved =
            saveRecord(*invocation.records, recordStem("summary", report.time),
                       summaryRecord(summary), problem)
                .has_value();
        if (!summarySaved) {
            tell(printableText(problem));
        }
        recordsLost = !record || !summarySaved;
    }
    std::string output;
    if (invocation.json) {
        output = jsonReport(report);
    } else {
        output = textReport(report);
        if (report.outcome == Outcome::Checked) {
            output += std::to_string(report.values.size()) + " of " + std::to_string(RangeCount) +
                      " ranges ready to write";
            std::string missing;
            for (std::int32_t range = 0; range < RangeCount; ++range) {
                if (std::none_of(
                        report.values.begin(), report.values.end(),
                        [&](const RangeValues& values) { return values.range == range; })) {
                    missing += (missing.empty() ? "" : ", ") + std::to_string(range);
                }
            }
            output +=
                missing.empty() ? ".\n" : "; not in the file, left as they are: " + missing + ".\n";
        }
    }
    const bool printed = writeOut(output);
    if (!printed) {
        tell("the report could not be written to standard output");
    }
    // A bad file is the first fault, whatever came after it.
    if (report.outcome == Outcome::BadFile) {
        return exitCode(report.outcome);
    }
    return printed && !recordsLost ? exitCode(report.outcome) : OutputExit;
}

// A fleet's device as the record of a single write would show it.
Report deviceReport(const DeviceResult& result, const RecordFacts& runFacts) {
    const FleetDevice& device = *result.device;
    Report report;
    report.command = "write";
    report.file = device.file;
    report.host = device.host;
    report.time = utcText(result.started);
    report.rows = device.rows;
    report.values = device.values;
    report.connection = result.connection;
    if (!result.connection.connected()) {
        report.outcome = Outcome::ConnectFailed;
    } else {
        report.update = result.update;
        report.outcome = result.outcome == DeviceOutcome::Interrupted ? Outcome::Interrupted
                                                                      : outcomeOf(result.update);
    }
    report.facts = runFacts;
    report.facts.device = device.name;
    report.facts.startTime = report.time;
    report.facts.endTime = utcText(result.ended);
    report.facts.fileSha256 = device.fileSha256;
    report.facts.deviceOutcome = deviceOutcomeText(result.outcome);
    return report;
}

// The fleet: checked whole, then written a few devices at a time, one line
// each as it finishes (its record first), a progress line on a terminal, then
// the summary and its record.
int runFleetCommand(const std::string& command, const std::string& path, unsigned jobs,
                    const Invocation& invocation) {
    Fleet fleet;
    try {
        fleet = readFleet(path);
    } catch (const CalibrationFileError& error) {
        say(printableText(error.message()) +
            (command == "write" ? "; nothing was sent to any device" : ""));
        return exitCode(Outcome::BadFile);
    }
    if (command == "check") {
        std::string output;
        for (const FleetDevice& device : fleet.devices) {
            output += printableText(device.name) + "  " + printableText(device.host) + "  " +
                      printableText(device.file) + "  " + std::to_string(device.values.size()) +
                      " of " + std::to_string(RangeCount) + " ranges\n";
        }
        output += std::to_string(fleet.devices.size()) +
                  (fleet.devices.size() == 1 ? " device" : " devices") + " ready to write.\n";
        return finish(output);
    }
    if (!recordsFolderUsable(invocation.records)) {
        return OutputExit;
    }
    const std::optional<BoundLibrary> library = bindDeviceLibrary();
    if (!library) {
        return LibraryExit;
    }
    RunSummary summary;
    if (invocation.records) {
        summary.command = command;
        summary.fleet = path;
        summary.facts = runFacts(invocation.operatorName);
        summary.facts.library = library->facts();
        summary.facts.startTime = now();
    }
    platform::catchInterrupt();
    const bool progress = platform::standardErrorIsTerminal();
    std::size_t done = 0;
    std::size_t attention = 0;
    std::size_t progressWidth = 0;
    bool outputFailed = false;
    // A record that could not be written starts no other device: its
    // record would likely be lost too.
    std::atomic<bool> recordsLost{false};
    std::vector<std::optional<std::string>> recordNames(fleet.devices.size());
    const auto clearProgress = [&] {
        if (progressWidth != 0) {
            std::fputs(("\r" + std::string(progressWidth, ' ') + "\r").c_str(), stderr);
            progressWidth = 0;
        }
    };
    FleetHooks hooks;
    hooks.hostText = [](const std::string& host) { return std::string(deviceHostText(host)); };
    hooks.stopRequested = [&] { return platform::interruptRequested() || recordsLost.load(); };
    hooks.finished = [&](const DeviceResult& result) {
        ++done;
        attention += result.outcome == DeviceOutcome::Written ? 0 : 1;
        clearProgress();
        if (invocation.records) {
            const Report report = deviceReport(result, summary.facts);
            std::string problem;
            const std::size_t index =
                static_cast<std::size_t>(result.device - fleet.devices.data());
            recordNames[index] =
                saveRecord(*invocation.records, recordStem(result.device->name, report.time),
                           jsonReport(report), problem);
            if (!recordNames[index]) {
                say(printableText(problem) +
                    (recordsLost.exchange(true) ? "" : "; no other device is started"));
            }
        }
        outputFailed = !writeOut(deviceLine(result) + "\n") || outputFailed;
        if (progress && done < fleet.devices.size()) {
            const std::string line = fleetProgress(done, fleet.devices.size(), attention);
            std::fputs(line.c_str(), stderr);
            std::fflush(stderr);
            progressWidth = line.size();
        }
    };
    const std::vector<DeviceResult> results = runFleet(fleet, jobs, library->functions(), hooks);
    clearProgress();
    std::string output;
    for (const DeviceResult& result : results) {
        if (result.outcome == DeviceOutcome::NotStarted) {
            output += deviceLine(result) + "\n";
        }
    }
    const std::string summaryText = fleetSummary(results);
    output += summaryText;
    const std::string firstLine = summaryText.substr(0, summaryText.find('\n'));
    bool lost = recordsLost.load();
    if (invocation.records) {
        summary.facts.endTime = now();
        summary.exitCode = fleetExitCode(results);
        for (std::size_t i = 0; i < results.size(); ++i) {
            const FleetDevice& device = fleet.devices[i];
            summary.devices.push_back(
                {device.name, device.host, deviceOutcomeText(results[i].outcome), recordNames[i]});
        }
        std::string problem;
        if (!saveRecord(*invocation.records, recordStem("summary", summary.facts.startTime),
                        summaryRecord(summary), problem)) {
            say(printableText(problem));
            lost = true;
        }
    }
    if (!writeOut(output) || outputFailed) {
        say("the report could not be written to standard output; " + firstLine);
        return OutputExit;
    }
    if (lost) {
        say(firstLine);
        return OutputExit;
    }
    return fleetExitCode(results);
}

// Two runs' records side by side; reads files only.
int runCompare(const std::string& before, const std::string& after, bool json) {
    Comparison comparison;
    try {
        comparison = compareRecords(readRecordSet(before), readRecordSet(after));
    } catch (const RecordError& error) {
        say(printableText(error.message()));
        return exitCode(Outcome::BadFile);
    }
    for (const UnreadableFile& file : comparison.unreadable) {
        say(printableText(file.error.message()) + "; passed over");
    }
    const int status = finish(json ? comparisonJson(comparison) : comparisonText(comparison));
    return status != 0 ? status : comparisonExitCode(comparison);
}

int runCommandLine(const std::vector<std::string>& arguments) {
    // A reader that went away is a report that could not be printed, after
    // the records.
    platform::keepRunningWhenOutputCloses();
    CommandLine line;
    try {
        line = parseCommandLine(arguments);
    } catch (const UsageError& error) {
        return usageError(error.what());
    }
    if (line.has("help")) {
        return finish(helpText());
    }
    if (line.has("version")) {
        return finish("tarnwick-cli " TARNWICK_VERSION "\n");
    }
    Invocation invocation;
    invocation.command = line.operands.front();
    invocation.json = line.has("json");
    for (const auto& [name, slot] :
         {std::pair{"device", &invocation.device}, std::pair{"operator", &invocation.operatorName},
          std::pair{"records", &invocation.records}}) {
        if (line.has(name)) {
            *slot = line.value(name);
        }
    }
    if (line.has("host")) {
        invocation.host = line.value("host");
        invocation.hostGiven = true;
    }
    if (invocation.device) {
        if (const auto fault = deviceNameFault(*invocation.device)) {
            return usageError("--device \"" + *invocation.device + "\" " + *fault);
        }
    }
    if (invocation.records) {
        if (!invocation.operatorName) {
            invocation.operatorName = platform::loginName();
        }
        // A record says who calibrated: never nobody.
        if (invocation.operatorName->empty()) {
            return usageError(
                line.has("operator")
                    ? "--operator takes a name, not an empty text"
                    : "no login name to record as the operator: give --operator NAME");
        }
    }
    if (invocation.command == "compare") {
        if (line.operands.size() != 3) {
            return usageError("compare takes OLD and NEW");
        }
        return runCompare(line.operands[1], line.operands[2], invocation.json);
    }
    if (line.has("fleet")) {
        if (line.operands.size() != 1) {
            return usageError("--fleet takes the place of FILE");
        }
        if (invocation.hostGiven) {
            return usageError("the fleet file gives each device's host: no --host with --fleet");
        }
        if (invocation.json) {
            return usageError("--json is for a single device");
        }
        if (invocation.device) {
            return usageError("the fleet file names each device: no --device with --fleet");
        }
        unsigned jobs = DefaultJobs;
        if (line.has("jobs")) {
            const std::string& text = line.value("jobs");
            unsigned value = 0;
            const auto [end, error] =
                std::from_chars(text.data(), text.data() + text.size(), value);
            if (error != std::errc() || end != text.data() + text.size() || value < 1 ||
                value > MaxJobs) {
                return usageError("--jobs takes a number from 1 to " + std::to_string(MaxJobs) +
                                  ", not \"" + text + "\"");
            }
            jobs = value;
        }
        return runFleetCommand(invocation.command, line.value("fleet"), jobs, invocation);
    }
    if (line.has("jobs")) {
        return usageError("--jobs is for --fleet");
    }
    const bool needsFile = invocation.command != "connect";
    if (line.operands.size() != (needsFile ? 2u : 1u)) {
        return usageError(needsFile ? invocation.command + " takes one FILE"
                                    : "connect takes no FILE");
    }
    if (needsFile) {
        invocation.file = line.operands[1];
    }
    if (invocation.command != "check" && !invocation.hostGiven) {
        return usageError(invocation.command + " needs --host ADDRESS");
    }
    if (std::any_of(invocation.host.begin(), invocation.host.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; })) {
        // A line end left by a list saved with CRLF, say: never trimmed silently.
        return usageError("the address \"" + invocation.host + "\" holds a control character");
    }
    if (invocation.records && !invocation.device) {
        // The record is named after the host then, by the device name's rule.
        if (const auto fault = deviceNameFault(invocation.host)) {
            return usageError("without --device the record is named after the host, and \"" +
                              invocation.host + "\" " + *fault);
        }
    }
    return run(invocation);
}

} // namespace

} // namespace tarnwick

int tarnwick::platform::programMain(const std::vector<std::string>& arguments) {
    return tarnwick::runCommandLine(arguments);
}
