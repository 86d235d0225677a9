// quorvix-sim's output. Lines go straight to the file descriptors, unbuffered,
// so a test or script reading the pipe sees each line as soon as it is
// complete.
#pragma once

#include <string_view>

namespace quorvix::sim {

// Writes `text` to standard output. A reader that has gone away is ignored.
void printLine(std::string_view text);

// Writes "quorvix-sim: " + `message` + newline to standard error.
void printError(std::string_view message);

} // namespace quorvix::sim
