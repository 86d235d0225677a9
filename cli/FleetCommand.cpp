// write --fleet: the fleet checked whole, then written a few devices at a
// time; check --fleet reads the fleet here too.
#include "Commands.h"
#include "Console.h"
#include "Options.h"
#include "PrintableText.h"
#include "Record.h"
#include "RecordReader.h"
#include "Retry.h"

#include <atomic>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick {

namespace {

// A fleet's device as the record of a single write would show it.
Report deviceReport(const DeviceResult& result, const RecordFacts& runFacts,
                    const RunConditions& conditions) {
    // Needs a result whose device is set, such as those the finished hook receives.
    const FleetDevice& device = *result.device;
    Report report;
    report.command = "write";
    report.file = device.file;
    report.host = device.host;
    report.time = utcText(result.started);
    report.rows = device.rows;
    report.values = device.values;
    report.calibration = device.calibration;
    report.connection = result.connection;
    // With no connection there are no ranges to report, so report.update keeps its default.
    if (!result.connection.connected()) {
        report.outcome = Outcome::ConnectFailed;
    } else {
        report.update = result.update;
        // outcomeOf is given the update alone, so an interruption, known from the result's own
        // outcome, has to be carried over here.
        report.outcome = result.outcome == Outcome::Interrupted ? Outcome::Interrupted
                                                                : outcomeOf(result.update);
    }
    // The run's facts are copied whole first and the device's fields set over them; in the other
    // order the copy would wipe out the device's name, times and hash.
    report.facts = runFacts;
    report.facts.device = device.name;
    report.facts.startTime = report.time;
    report.facts.endTime = utcText(result.ended);
    report.facts.fileSha256 = device.fileSha256;
    report.facts.deviceOutcome = outcomeText(result.outcome);
    report.facts.conditions = conditions;
    return report;
}

} // namespace

// The fleet: checked whole, then written a few devices at a time, one line
// each in the fleet file's order once it and every device before it have
// finished (each record as its device finishes), a progress line on a
// terminal, then the summary and its record.
int runFleetCommand(const std::string& command, const std::string& path, unsigned jobs,
                    const Invocation& invocation) {
    Fleet fleet;
    try {
        fleet = readFleet(path, invocation.tolerances);
    } catch (const CalibrationFileError& error) {
        say(printableText(error.message()) +
            (command == "write" ? "; nothing was sent to any device" : ""));
        return exitCode(Outcome::BadFile);
    }
    // check ends here, before the records folder, the library or the interrupt handler is touched.
    if (command == "check") {
        return runFleetCheck(fleet);
    }
    if (invocation.line->has("retry")) {
        const std::string& retry = invocation.line->value("retry");
        try {
            // Narrowing the fleet has to come before the conditions and the vectors below, which
            // are all indexed by a device's place in fleet.devices.
            fleet = devicesToRetry(fleet, retry);
        } catch (const RecordError& error) {
            say(printableText(error.message()) + "; nothing was sent to any device");
            return exitCode(Outcome::BadFile);
        }
        if (fleet.devices.empty()) {
            say(printableText(retry) +
                ": every device of that run was written; nothing to write again");
            return 0;
        }
    }
    std::vector<RunConditions> conditions;
    // A value here is the exit status to end with; none means the run goes on, with conditions
    // holding the entries that the finished hook looks up by device index.
    if (const std::optional<int> ended = fleetConditions(fleet, invocation, conditions)) {
        return *ended;
    }
    if (!recordsFolderUsable(invocation.records)) {
        return OutputExit;
    }
    const std::optional<BoundLibrary> library = bindDeviceLibrary();
    if (!library) {
        return LibraryExit;
    }
    RunSummary summary;
    // Device reports take these facts as their base, and only a run that keeps records builds such
    // reports.
    if (invocation.records) {
        summary.command = command;
        summary.fleet = path;
        summary.fleetSha256 = fleet.sha256;
        summary.facts = runFacts(invocation.operatorName);
        summary.facts.library = library->facts();
        summary.facts.startTime = now();
    }
    platform::catchInterrupt();
    const bool progress = platform::standardErrorIsTerminal();
    const std::size_t count = fleet.devices.size();
    std::size_t done = 0;
    std::size_t attention = 0;
    std::size_t progressWidth = 0;
    bool outputFailed = false;
    // A record that could not be written starts no other device: its
    // record would likely be lost too.
    std::atomic<bool> recordsLost{false};
    std::vector<std::optional<records::AddedRecord>> recordNames(count);
    // Each device's line waits for those before it in the fleet file, so two
    // runs of one fleet print alike.
    std::vector<std::optional<std::string>> lines(count);
    // The lines before this index are already out. If the third of three devices finishes first,
    // nothing is printed; the first then prints alone, and the second releases itself and the
    // third.
    std::size_t printed = 0;
    std::vector<bool> underWay(count, false);
    const auto indexOf = [&](const FleetDevice& device) {
        // Pointer subtraction gives the index only for a reference into fleet.devices itself, not
        // for a copy, and only while that vector stays as it is.
        return static_cast<std::size_t>(&device - fleet.devices.data());
    };
    RecordSigner signer(invocation);
    const auto clearProgress = [&] {
        // A width of 0 means no progress line is showing. Otherwise blanks of the same width cover
        // it and the cursor returns to the line's start.
        if (progressWidth != 0) {
            std::fputs(("\r" + std::string(progressWidth, ' ') + "\r").c_str(), stderr);
            progressWidth = 0;
        }
    };
    const auto showProgress = [&] {
        clearProgress();
        // Once the last device is done the line is cleared and not drawn again, so it cannot mix
        // with the summary.
        if (!progress || done == count) {
            return;
        }
        std::vector<const FleetDevice*> working;
        for (std::size_t i = 0; i < count; ++i) {
            if (underWay[i]) {
                working.push_back(&fleet.devices[i]);
            }
        }
        const std::string line = fleetProgress(done, count, attention, working);
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
        progressWidth = line.size();
    };
    FleetHooks hooks;
    hooks.hostText = [](const std::string& host) { return std::string(deviceHostText(host)); };
    // The hook declarations promise one call at a time for started and finished but not for this
    // one, so it reads no plain variable that those two change.
    hooks.stopRequested = [&] { return platform::interruptRequested() || recordsLost.load(); };
    hooks.started = [&](const FleetDevice& device) {
        underWay[indexOf(device)] = true;
        showProgress();
    };
    hooks.finished = [&](const DeviceResult& result) {
        const std::size_t index = indexOf(*result.device);
        ++done;
        attention += result.outcome == Outcome::Written ? 0 : 1;
        underWay[index] = false;
        // Cleared before anything is said or printed, so that messages and device lines do not
        // land on the end of the progress line.
        clearProgress();
        if (invocation.records) {
            std::string problem;
            const Report report = deviceReport(result, summary.facts, conditions[index]);
            // The record's text is made inside the callback because it includes the chain value,
            // which saveRecord passes in; the copy leaves the const report as it was.
            recordNames[index] = saveRecord(
                *invocation.records, recordStem(result.device->name, report.time),
                records::ChainName{false, result.device->name},
                [&](const std::string& chain) {
                    Report chained = report;
                    chained.chain = chain;
                    return jsonReport(chained);
                },
                problem);
            if (!recordNames[index]) {
                // exchange returns the earlier value, so just the first lost record announces that
                // no other device is started.
                say(printableText(problem) +
                    (recordsLost.exchange(true) ? "" : "; no other device is started"));
            }
            signer.sign(recordNames[index], say);
        }
        lines[index] = deviceLine(result) + "\n";
        std::string ready;
        for (; printed < count && lines[printed]; ++printed) {
            ready += *lines[printed];
        }
        if (!ready.empty()) {
            // writeOut stands first so that it still runs after an earlier failure; with the
            // operands swapped, one failure would silence the later device lines.
            outputFailed = !writeOut(ready) || outputFailed;
        }
        showProgress();
    };
    const std::vector<DeviceResult> results = runFleet(fleet, jobs, library->functions(), hooks);
    clearProgress();
    // What is left: the devices a stop kept from their turn, and any line
    // still waiting for one of them.
    std::string output;
    for (; printed < count; ++printed) {
        output += lines[printed] ? *lines[printed] : deviceLine(results[printed]) + "\n";
    }
    const std::string summaryText = fleetSummary(results);
    output += summaryText;
    const std::string firstLine = summaryText.substr(0, summaryText.find('\n'));
    bool lost = recordsLost.load();
    if (invocation.records) {
        summary.facts.endTime = now();
        // This status speaks for the devices alone: a lost record, failed output or a failed
        // signature can still change what the command returns.
        summary.exitCode = fleetExitCode(results);
        for (std::size_t i = 0; i < results.size(); ++i) {
            const FleetDevice& device = fleet.devices[i];
            // Results and devices share one order, so index i joins them. A device without a saved
            // record is listed with neither record name nor hash.
            summary.devices.push_back(
                {device.name, device.host, outcomeText(results[i].outcome),
                 recordNames[i] ? std::optional(recordNames[i]->name) : std::nullopt,
                 recordNames[i] ? std::optional(recordNames[i]->sha256) : std::nullopt});
        }
        std::string problem;
        // Saved after the device records, because it lists their names and hashes.
        const std::optional<records::AddedRecord> summarySaved = saveRecord(
            *invocation.records, recordStem("summary", summary.facts.startTime),
            records::ChainName{true, {}},
            [&](const std::string& chain) {
                summary.chain = chain;
                return summaryRecord(summary);
            },
            problem);
        if (!summarySaved) {
            say(printableText(problem));
            lost = true;
        }
        signer.sign(summarySaved, say);
    }
    // The rest is written even when earlier output failed. A failed write is reported ahead of a
    // lost record, and both ahead of the status that signer works out from the devices'.
    if (!writeOut(output) || outputFailed) {
        say("the report could not be written to standard output; " + firstLine);
        return OutputExit;
    }
    if (lost) {
        say(firstLine);
        return OutputExit;
    }
    return signer.exitStatus(fleetExitCode(results));
}

} // namespace tarnwick
