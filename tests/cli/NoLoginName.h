// tarnwick-cli run where no login name can be found, as in a container whose
// user has no account: on Linux under a user id the password database does
// not know and without LOGNAME, on Windows without USERNAME.
#pragma once

#include "ProgramRun.h"

#include <string>
#include <vector>

namespace tarnwick {

ProgramRun runCliWithoutLoginName(const std::vector<std::string>& args);

} // namespace tarnwick
