#include "Host.h"

#include <array>
#include <climits>
#include <cstdlib>
#include <dlfcn.h>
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

std::optional<LoadedLibrary> libraryHolding(const void* address, const char* marker) {
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) {
        return std::nullopt;
    }
    LoadedLibrary library;
    library.path = info.dli_fname;
    // Already loaded: RTLD_NOLOAD only finds it again, and the lookup stays in
    // that one library.
    if (void* handle = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD)) {
        library.hasMarker = dlsym(handle, marker) != nullptr;
        dlclose(handle);
    }
    return library;
}

} // namespace tarnwick::platform
