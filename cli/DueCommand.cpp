// due DIR: each device's latest calibration in a records folder and when it
// is due again; reads files only.
#include "Commands.h"
#include "Due.h"
#include "PrintableText.h"

#include <string>

namespace tarnwick {

int runDue(const Invocation& invocation) {
    const CommandLine& line = *invocation.line;
    // The table's range rule has held.
    const int within = line.has("within") ? std::stoi(line.value("within")) : 0;
    DueList list;
    try {
        list = readDueList(invocation.operands.front(), utcToday(), within);
    } catch (const RecordError& error) {
        say(printableText(error.message()));
        return exitCode(Outcome::BadFile);
    }
    for (const UnreadableFile& file : list.unreadable) {
        say(printableText(file.error.message()) + "; passed over");
    }
    const int status = finish(line.has("json") ? dueJson(list) : dueText(list));
    return status != 0 ? status : dueExitCode(list);
}

} // namespace tarnwick
