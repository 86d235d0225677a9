#include "CommandLine.h"

#include "Commands.h"
#include "Console.h"
#include "DeviceName.h"
#include "Host.h"
#include "Options.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <utility>

namespace tarnwick {

namespace {

// Devices written at a time with --fleet: the work is waiting on devices.
constexpr unsigned DefaultJobs = 4;
constexpr unsigned MaxJobs = 64;

} // namespace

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
    if (line.operands.front() == "fit") {
        return runFit(line);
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
    if (const std::optional<std::string> fault = takeReadings(line, invocation)) {
        return usageError(*fault);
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
    if (invocation.command == "record") {
        return runAsLeft(line, invocation);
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
    if (invocation.command == "check") {
        return runCheck(invocation);
    }
    return invocation.command == "connect" ? runConnect(invocation) : runWrite(invocation);
}

} // namespace tarnwick
