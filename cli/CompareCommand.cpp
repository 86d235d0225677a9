// compare OLD NEW: what changed between two runs, from their records alone.
#include "Commands.h"
#include "Compare.h"
#include "PrintableText.h"

namespace tarnwick {

// Reads both sides, compares them and settles on one exit status. A side that throws RecordError
// ends the run as BadFile before any comparison is printed; otherwise a non-zero status from
// finish outranks comparisonExitCode, so the verdict on the runs counts when finish returned 0.
int runCompare(const Invocation& invocation) {
    const std::string& before = invocation.operands[0];
    const std::string& after = invocation.operands[1];
    const bool json = invocation.json;
    warnUnverified({before, after});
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

} // namespace tarnwick
