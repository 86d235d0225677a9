// A program run to its end for a benchmark, its wall time measured with its
// start included.
#pragma once

#include <string>
#include <vector>

namespace tarnwick::bench {

// Runs `args` (the program first) to its end with its standard output
// discarded; returns its wall time in milliseconds. Throws when it does not
// end with status 0.
double timedRun(std::vector<std::string> args);

} // namespace tarnwick::bench
