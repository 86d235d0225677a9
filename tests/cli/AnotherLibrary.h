// tarnwick-cli in front of a device library that is not our stand-in: the
// meddling library (tests/meddling-library), which carries the stand-in's calls
// out but has no stand-in marker, as the device maker's library has none. How
// the program is made to find it differs by system (posix/, windows/).
#pragma once

#include "ProgramRun.h"

#include <string>
#include <vector>

namespace tarnwick {

ProgramRun runCliWithAnotherLibrary(const std::vector<std::string>& args);

} // namespace tarnwick
