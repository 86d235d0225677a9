// The entry of a command-line program, for the programs that link
// tarnwick-program-entry: the system's own entry point takes the arguments as
// the system hands them over and gives them to programMain in UTF-8. On
// Windows that entry is wmain, so the arguments arrive as typed whatever the
// code page, and the console shows UTF-8 while the program runs.
#pragma once

#include <string>
#include <vector>

namespace tarnwick::platform {

// Defined by the program: its arguments without its own name; returns the
// exit status.
int programMain(const std::vector<std::string>& arguments);

} // namespace tarnwick::platform
