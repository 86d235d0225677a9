// This process's environment, where the device library reads its settings
// when a call begins. One file per system, in posix/ and windows/.
#pragma once

#include <optional>
#include <string>

namespace tarnwick {

// Sets `name` to `value`, or removes it when there is none.
void setEnvironment(const char* name, const std::optional<std::string>& value);

} // namespace tarnwick
