// The command line as the program's entry point hands it over: the options
// read by the table in Options.h, the rules between them checked, then the
// command run. Returns the exit status.
#pragma once

#include <string>
#include <vector>

namespace tarnwick {

int runCommandLine(const std::vector<std::string>& arguments);

} // namespace tarnwick
