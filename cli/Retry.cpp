/*
 * Narrows a fleet to the devices whose outcome in a summary record is anything but written. The
 * record is read, parsed and tied to the fleet file by SHA-256 before names are compared, since
 * matching names alone would not show that the rows are unchanged. Each refusal made here is a
 * RecordError against the summary's path.
 */
#include "Retry.h"

#include "CalibrationFile.h"
#include "Outcomes.h"
#include "PrintableText.h"
#include "RecordReader.h"

#include <map>

namespace tarnwick {

namespace {

// A summary holds a line of a hundred bytes or so per device; a fleet file
// is at most 4 MiB, about 40,000 devices.
constexpr std::size_t SummaryLimit = 16 * 1024 * 1024;

} // namespace

Fleet devicesToRetry(const Fleet& fleet, const std::string& summaryPath) {
    const auto fail = [&](const std::string& reason) {
        throw RecordError(summaryPath, 0, 0, reason);
    };
    std::string text;
    try {
        text = readInputFile(summaryPath, SummaryLimit, "summary record");
    } catch (const CalibrationFileError& error) {
        fail(error.reason());
    }
    const Record record = parseSummaryRecord(text, summaryPath);
    if (!record.summary) {
        fail("a " + record.kind + " record, not a run's summary");
    }
    if (!record.summary->fleetSha256) {
        fail("the summary does not say which fleet file it is of (it names no fleetSha256)");
    }
    if (*record.summary->fleetSha256 != fleet.sha256) {
        fail("the summary is of another fleet file than " + fleet.path +
             ", or of this one before it changed (its SHA-256 differs)");
    }
    const std::string written = outcomeText(Outcome::Written);
    std::map<std::string, std::string, std::less<>> outcomes;
    for (const SummaryRecord::Device& listed : record.summary->devices) {
        // A name listed twice keeps its first outcome, so the map's size counts distinct names.
        outcomes.emplace(listed.name, listed.outcome);
    }
    Fleet again;
    again.path = fleet.path;
    // The whole file's hash, although only some of its devices follow.
    again.sha256 = fleet.sha256;
    std::size_t known = 0;
    for (const FleetDevice& device : fleet.devices) {
        const auto listed = outcomes.find(device.name);
        if (listed == outcomes.end()) {
            continue; // not reached by that run's stop, or never in it
        }
        ++known;
        if (listed->second != written) {
            again.devices.push_back(device);
        }
    }
    // With devices a and b in the fleet and a and c in the summary, known is 1 against 2 outcomes,
    // and the run is refused.
    if (known != outcomes.size()) {
        fail("the summary names devices that the fleet file does not");
    }
    return again;
}

} // namespace tarnwick
