// due DIR: each device's latest calibration in a records folder and when it
// is due again; reads files only.
#include "Commands.h"
#include "Due.h"
#include "PrintableText.h"

#include <charconv>

namespace tarnwick {

int runDue(const CommandLine& line) {
    if (line.operands.size() != 2) {
        return usageError("due takes one records folder DIR");
    }
    int within = 0;
    if (line.has("within")) {
        const std::string& text = line.value("within");
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), within);
        if (error != std::errc() || end != text.data() + text.size() || text.front() == '-' ||
            within > MaxWithinDays) {
            return usageError("--within takes a number of days from 0 to " +
                              std::to_string(MaxWithinDays) + ", not \"" + text + "\"");
        }
    }
    DueList list;
    try {
        list = readDueList(line.operands[1], utcToday(), within);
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
