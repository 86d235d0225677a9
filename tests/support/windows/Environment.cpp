#include "Environment.h"

#include <windows.h>

namespace tarnwick {

void setEnvironment(const char* name, const std::optional<std::string>& value) {
    // The process's own block, which the library reads with GetEnvironmentVariableA.
    SetEnvironmentVariableA(name, value ? value->c_str() : nullptr);
}

} // namespace tarnwick
