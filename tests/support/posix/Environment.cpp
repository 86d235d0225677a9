/*
 * Sets a variable of this process, replacing any old value, or removes it.
 */
#include "Environment.h"

#include <cstdlib>

namespace tarnwick {

void setEnvironment(const char* name, const std::optional<std::string>& value) {
    if (value) {
        ::setenv(name, value->c_str(), 1);
    } else {
        ::unsetenv(name);
    }
}

} // namespace tarnwick
