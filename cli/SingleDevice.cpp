/*
 * Carries one Report through a run against a single device and turns its outcome into messages,
 * saved records, printed output and an exit status. The file is read before the device is met,
 * because the work done over the connection takes its values from the report. A bad file has to
 * skip meetDevice, which would overwrite that outcome. A status from meetDevice ends the run at
 * once; without one, finishReport closes it.
 */
#include "SingleDevice.h"

#include "CalibrationFile.h"
#include "Console.h"
#include "PrintableText.h"
#include "Record.h"
#include "Sha256.h"

namespace tarnwick {

namespace {

// startReport, readCalibration, meetDevice and finishReport all ask this, so a record that has a
// start time also gets its hash, library facts and end time.
bool recorded(const Invocation& invocation) {
    return invocation.json || invocation.records;
}

} // namespace

Report startReport(const Invocation& invocation) {
    Report report;
    report.command = invocation.command;
    report.file = invocation.file;
    if (recorded(invocation)) {
        // finishReport names the records by this time. It does so only with a records folder, a
        // case recorded() covers, so the time is set by then.
        report.time = now();
        report.facts = runFacts(invocation.operatorName);
        report.facts.device = invocation.device;
        report.facts.startTime = report.time;
        report.facts.conditions = invocation.conditions;
    }
    if (invocation.hostGiven) {
        report.host = invocation.host;
    }
    return report;
}

void readCalibration(Report& report, const Invocation& invocation) {
    try {
        // Read once for both parsing and hashing: the SHA-256 is then of the very bytes the values
        // came from, even if the file changes meanwhile.
        const std::string bytes = readCalibrationBytes(invocation.file);
        const CalibrationFile file = parseCalibrationFile(bytes, invocation.file);
        report.values = prepareRanges(file);
        report.rows = file.rows;
        if (recorded(invocation)) {
            report.facts.fileSha256 = sha256Hex(bytes);
        }
    } catch (const CalibrationFileError& error) {
        report.outcome = Outcome::BadFile;
        report.error = error.message();
    }
}

std::optional<int> meetDevice(Report& report, const Invocation& invocation,
                              const ConnectedWork& work) {
    // Tested before connecting, so that a write does not change a device when its records have
    // nowhere to go.
    if (!recordsFolderUsable(invocation.records)) {
        return OutputExit;
    }
    const std::optional<BoundLibrary> library = bindDeviceLibrary();
    if (!library) {
        return LibraryExit;
    }
    if (recorded(invocation)) {
        report.facts.library = library->facts();
    }
    // Only a write has ranges for Ctrl+C to stop between.
    if (work) {
        platform::catchInterrupt();
    }
    const DeviceLibrary& calls = library->functions();
    const ConnectOutcome connection = connectDevice(calls, deviceHostText(invocation.host));
    report.connection = connection;
    if (!connection.connected()) {
        report.outcome = Outcome::ConnectFailed;
    } else {
        // Stays the outcome when there is no work; otherwise work replaces it.
        report.outcome = Outcome::Written;
        if (work) {
            work(calls, connection.handle, report);
        }
        disconnectDevice(calls, connection.handle);
    }
    return std::nullopt;
}

int finishReport(Report& report, const Invocation& invocation, const std::string& tail) {
    if (recorded(invocation)) {
        report.facts.endTime = now();
    }
    const bool failed = exitCode(report.outcome) != 0;
    if (failed) {
        say(outcomeSummary(report));
    }
    // What the device got goes to standard error once, with the first line
    // that says something else was lost.
    bool told = failed;
    // After a written device, the first loss reads "problem; summary" and a second only "problem".
    // After a failed one the summary has been said already, so each loss stands alone.
    const auto tell = [&](const std::string& problem) {
        say(problem + (told ? std::string() : "; " + outcomeSummary(report)));
        told = true;
    };
    bool recordsLost = false;
    RecordSigner signer(invocation);
    if (invocation.records) {
        // The records first: a report that cannot be printed never costs one.
        std::string problem;
        const std::string name = invocation.device.value_or(invocation.host);
        const std::optional<records::AddedRecord> record = saveRecord(
            *invocation.records, recordStem(name, report.time), records::ChainName{false, name},
            [&](const std::string& chain) {
                // The record's text contains its chain value, which is known only once saveRecord
                // calls back, so the JSON is built here and not beforehand.
                report.chain = chain;
                return jsonReport(report);
            },
            problem);
        if (!record) {
            // The callback may have set the chain before the save failed; the report printed below
            // must not claim a place in it.
            report.chain.reset();
            tell(printableText(problem));
        }
        signer.sign(record, tell);
        RunSummary summary;
        summary.command = report.command;
        summary.facts = report.facts;
        summary.exitCode = exitCode(report.outcome);
        // A summary counts devices in a fleet's terms: a bad file left the
        // device not started.
        const Outcome counted =
            report.outcome == Outcome::BadFile ? Outcome::NotStarted : report.outcome;
        // The summary holds the record's file name and hash, so the record has to be saved first.
        // Both stay empty when it was lost.
        summary.devices.push_back({name, invocation.host, outcomeText(counted),
                                   record ? std::optional(record->name) : std::nullopt,
                                   record ? std::optional(record->sha256) : std::nullopt});
        const std::optional<records::AddedRecord> summarySaved = saveRecord(
            *invocation.records, recordStem("summary", report.time), records::ChainName{true, {}},
            [&](const std::string& chain) {
                summary.chain = chain;
                return summaryRecord(summary);
            },
            problem);
        if (!summarySaved) {
            tell(printableText(problem));
        }
        signer.sign(summarySaved, tell);
        recordsLost = !record || !summarySaved;
    }
    const std::string output = invocation.json ? jsonReport(report) : textReport(report) + tail;
    const bool printed = writeOut(output);
    if (!printed) {
        tell("the report could not be written to standard output");
    }
    // A bad file is the first fault, whatever came after it.
    if (report.outcome == Outcome::BadFile) {
        return exitCode(report.outcome);
    }
    // Lost output outranks the device's own outcome: a failed connect whose record was not saved
    // also ends with OutputExit.
    if (!printed || recordsLost) {
        return OutputExit;
    }
    return signer.exitStatus(exitCode(report.outcome));
}

} // namespace tarnwick
