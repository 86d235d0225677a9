/*
 * Builds a report for each update or failed connect of a window and saves it as a record in one
 * folder. The constructor gathers the facts that all the window's reports share. starting() notes
 * the time and, on a connect, the host; it must run before the outcome is reported, since the
 * report copies both.
 */
#include "WindowRecords.h"

#include "Files.h"
#include "Library.h"
#include "Record.h"
#include "SystemError.h"

namespace tarnwick {

WindowRecords::WindowRecords(WindowRecordOptions options)
    : options_(std::move(options)) {
    std::uint32_t error = 0;
    // The parameter has been moved from, so options_ is what is read from here on.
    if (!platform::canCreateFilesIn(options_.folder, error)) {
        throw RecordsFolderError("cannot write records into " + options_.folder + ": " +
                                 platform::systemErrorText(error) +
                                 "; this window keeps no records");
    }
    facts_ = runFacts(options_.operatorName);
    facts_.device = options_.device;
    // The library the window was started with: already loaded, so this only
    // finds it again.
    try {
        const platform::SharedLibrary library(platform::DeviceLibraryFileName);
        facts_.library = libraryFacts(library);
    } catch (const platform::SharedLibraryError&) {
        // Without the library the window still keeps records; they carry no library facts.
        facts_.library.reset();
    }
}

void WindowRecords::starting(bool connecting) {
    startTime_ = utcNow();
    // An update keeps the host read at the last connect, whatever the field says by now.
    if (connecting && options_.readHost) {
        host_ = options_.readHost();
    }
}

Report WindowRecords::startReport(const std::string& command) const {
    Report report;
    report.command = command;
    report.host = host_;
    report.time = startTime_;
    report.facts = facts_;
    report.facts.startTime = startTime_;
    report.frontEnd = options_.frontEnd;
    return report;
}

std::optional<std::string> WindowRecords::save(Report& report) const {
    report.facts.endTime = utcNow();
    std::string problem;
    // In the device's chain in the folder, as the command line's records are.
    if (!saveRecord(
            options_.folder, recordStem(options_.device, report.time),
            records::ChainName{false, options_.device},
            [&](const std::string& chain) {
                // The chain text is known only inside this call, so the JSON is made here, after
                // the field is set.
                report.chain = chain;
                return jsonReport(report);
            },
            problem)) {
        // A report that was not saved holds no place in the chain.
        report.chain.reset();
        return problem;
    }
    return std::nullopt;
}

std::optional<std::string> WindowRecords::connectFailed(const ConnectOutcome& outcome) {
    Report report = startReport("connect");
    report.connection = outcome;
    report.outcome = Outcome::ConnectFailed;
    return save(report);
}

std::optional<std::string> WindowRecords::updated(const UpdateRun& run) {
    Report report = startReport("update");
    report.rows = run.entries;
    report.values = run.values;
    report.update = run.outcome;
    const Outcome sent = outcomeOf(run.outcome);
    report.outcome = sent;
    // A stop turns every outcome but Unconfirmed into Interrupted. For range 2 with offset set,
    // the error begins "range 2 offset: ".
    if (run.stop) {
        // As a write that a stop ended: what the device got, and the entry.
        report.outcome = sent == Outcome::Unconfirmed ? sent : Outcome::Interrupted;
        report.stop = run.stop;
        report.error = std::string("range ") + std::to_string(run.stop->range) + " " +
                       (run.stop->offset ? "offset" : "scale") + ": " + run.stop->message;
    }
    return save(report);
}

} // namespace tarnwick
