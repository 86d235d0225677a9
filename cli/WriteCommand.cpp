// write FILE: the file checked as a whole, then its ranges written into one
// device over one connection.
#include "Commands.h"
#include "Console.h"
#include "SingleDevice.h"

#include <vector>

namespace tarnwick {

namespace {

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

} // namespace

int runWrite(const Invocation& given) {
    // The references are read and checked against today before any file.
    Invocation invocation = given;
    if (const std::optional<int> ended = readRunConditions(*given.line, invocation)) {
        return *ended;
    }
    if (invocation.fleet) {
        return runFleetCommand("write", *invocation.fleet, invocation.jobs, invocation);
    }
    Report report = startReport(invocation);
    readCalibration(report, invocation);
    if (report.outcome != Outcome::BadFile) {
        const auto write = [](const DeviceLibrary& calls, std::uint32_t handle, Report& sent) {
            sent.update.emplace();
            sent.outcome = writeUntilStopped(calls, handle, sent.values, *sent.update);
        };
        if (const std::optional<int> ended = meetDevice(report, invocation, write)) {
            return *ended;
        }
    }
    return finishReport(report, invocation);
}

} // namespace tarnwick
