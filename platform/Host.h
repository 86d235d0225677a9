// Who runs the program and on which machine: what a record says beside the
// device's lines.
#pragma once

#include <string>

namespace tarnwick::platform {

// The login name of the user running the program; empty when the system
// gives none.
std::string loginName();
// The machine's name as the system knows it; empty when it gives none.
std::string machineName();

} // namespace tarnwick::platform
