// What a write names besides its devices, read from the command line and the
// fleet file, and a reference past its due date refused before any device.
#include "CalibrationFile.h"
#include "Commands.h"
#include "PrintableText.h"

namespace tarnwick {

namespace {

// The optional carries an exit code: a value means the run must end with it, its message already
// said, and nullopt means carry on. Both callers pass it straight back as their own result.
std::optional<int> refusePastDue(const std::vector<Reference>& references) {
    if (const Reference* late = firstPastDue(references, utcToday())) {
        say(printableText(pastDueMessage(*late)));
        return ReferencePastDueExit;
    }
    return std::nullopt;
}

} // namespace

// Follows the same convention: a value ends the run, nullopt lets it go on. The plain options are
// checked before the reference file is opened, so a mistyped temperature is reported without
// reading any file.
std::optional<int> readRunConditions(const CommandLine& line, Invocation& invocation) {
    RunConditions& conditions = invocation.conditions;
    if (line.has("temperature")) {
        const std::string& text = line.value("temperature");
        if (!plainDecimal(text)) {
            return usageError("--temperature takes degrees Celsius as a plain decimal number "
                              "(21.5), not \"" +
                              text + "\"");
        }
        // The text is kept just as typed, not converted to a number, so "21.50" does not become
        // "21.5".
        conditions.temperature = text;
    }
    if (line.has("humidity")) {
        const std::string& text = line.value("humidity");
        if (!percentText(text)) {
            return usageError("--humidity takes a plain decimal number from 0 to 100, not \"" +
                              text + "\"");
        }
        conditions.humidity = text;
    }
    if (line.has("interval")) {
        const std::string& text = line.value("interval");
        conditions.interval = parseInterval(text);
        // An interval that does not parse leaves the optional empty, which here means a usage
        // error. With no --interval at all this block is skipped, so empty can later stand for
        // "not given".
        if (!conditions.interval) {
            return usageError("--interval takes 1m to 120m (calendar months) or 1d to 3660d "
                              "(days), not \"" +
                              text + "\"");
        }
    }
    const std::vector<std::string> ids = line.values("reference");
    if (!line.has("references")) {
        // Ids have nothing to be looked up in without a list, so --reference alone is refused,
        // while neither option is a normal run with no references.
        if (!ids.empty()) {
            return usageError("--reference names a reference of --references FILE");
        }
        return std::nullopt;
    }
    try {
        invocation.referenceList = readReferences(line.value("references"));
    } catch (const CalibrationFileError& error) {
        say(printableText(error.message()) + "; nothing was sent");
        return exitCode(Outcome::BadFile);
    }
    std::string unknown;
    conditions.references = pickReferences(*invocation.referenceList, ids, unknown);
    if (!unknown.empty()) {
        return usageError("--reference " + unknown + ": no such id in " +
                          invocation.referenceList->file);
    }
    return refusePastDue(conditions.references);
}

// Fills one entry per fleet device, in the order of fleet.devices, so the two lists can be walked
// by the same index. When a value comes back, `conditions` may be only partly filled and must not
// be used.
std::optional<int> fleetConditions(const Fleet& fleet, const Invocation& invocation,
                                   std::vector<RunConditions>& conditions) {
    conditions.clear();
    for (const FleetDevice& device : fleet.devices) {
        // Each device starts from a copy of the command line's conditions. Its own interval
        // replaces the common one, while its references are added to the common ones.
        RunConditions own = invocation.conditions;
        if (device.interval) {
            own.interval = device.interval;
        }
        if (!device.references.empty()) {
            const CalibrationFileError unknownIn(
                fleet.path, device.line,
                "device " + device.name + " names references, but no --references FILE was given");
            if (!invocation.referenceList) {
                say(printableText(unknownIn.message()) + "; nothing was sent to any device");
                return exitCode(Outcome::BadFile);
            }
            std::string unknown;
            for (const Reference& reference :
                 pickReferences(*invocation.referenceList, device.references, unknown)) {
                // A reference named both on the command line and for the device is listed once,
                // matched by id. With common ids A and B and device ids B and C, the device ends
                // with A, B, C.
                if (std::none_of(own.references.begin(), own.references.end(),
                                 [&](const Reference& r) { return r.id == reference.id; })) {
                    own.references.push_back(reference);
                }
            }
            if (!unknown.empty()) {
                const CalibrationFileError error(fleet.path, device.line,
                                                 "device " + device.name + ": reference " +
                                                     unknown + " is not in " +
                                                     invocation.referenceList->file);
                say(printableText(error.message()) + "; nothing was sent to any device");
                return exitCode(Outcome::BadFile);
            }
        }
        conditions.push_back(std::move(own));
    }
    // Due dates are checked only after every device's entry is built, so an unknown id in the last
    // device is reported ahead of a past-due reference in the first. One late reference stops the
    // whole fleet.
    for (const RunConditions& own : conditions) {
        if (const std::optional<int> ended = refusePastDue(own.references)) {
            return ended;
        }
    }
    return std::nullopt;
}

} // namespace tarnwick
