// The command line as the program's entry point hands it over: the options
// read by the table in Options.h, the command's row found, its rules checked,
// then the command run.
#pragma once

#include "Commands.h"
#include "Options.h"

#include <string>
#include <vector>

namespace tarnwick {

// The command and its options as its row's rules leave them; throws
// UsageError with what is wrong. The command line must not be --help or
// --version.
Invocation readInvocation(const CommandLine& line);

// Returns the exit status.
int runCommandLine(const std::vector<std::string>& arguments);

} // namespace tarnwick
