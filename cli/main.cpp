// tarnwick-cli: checks a calibration file and writes it into a device, for
// benches and batches. The same core as the window: the file's entries are
// converted by the window's rule, the device is reached by the window's
// procedures, and the last line printed is what the window's caption would
// say. See `tarnwick-cli --help` and man tarnwick-cli; the commands are in
// the tarnwick-cli-core library (CommandLine.h), which the tests link.
#include "CommandLine.h"
#include "ProgramEntry.h"

int tarnwick::platform::programMain(const std::vector<std::string>& arguments) {
    return tarnwick::runCommandLine(arguments);
}
