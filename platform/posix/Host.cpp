#include "Host.h"

#include <array>
#include <climits>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace tarnwick::platform {

std::string loginName() {
    // The account the process runs as; LOGNAME only when it has none in the
    // password database (a container's bare uid).
    const passwd* account = getpwuid(geteuid());
    if (account != nullptr && account->pw_name != nullptr) {
        return account->pw_name;
    }
    const char* name = std::getenv("LOGNAME");
    return name != nullptr ? name : "";
}

std::string machineName() {
    std::array<char, HOST_NAME_MAX + 1> name{};
    if (gethostname(name.data(), name.size() - 1) != 0) {
        return "";
    }
    return name.data();
}

} // namespace tarnwick::platform
