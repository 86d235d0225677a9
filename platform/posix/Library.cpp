#include "Library.h"

#include <dlfcn.h>
#include <filesystem>
#include <link.h>

namespace tarnwick::platform {

const char* const DeviceLibraryFileName = "libquorvix.so";

SharedLibrary::SharedLibrary(const char* fileName)
    : handle_(dlopen(fileName, RTLD_NOW | RTLD_LOCAL)) {
    if (handle_ == nullptr) {
        // dlerror clears its message when read, so it is called once and the result kept.
        const char* reason = dlerror();
        throw SharedLibraryError(reason != nullptr ? reason : fileName);
    }
}

void* SharedLibrary::find(const char* name) const {
    return dlsym(handle_, name);
}

// The loader names the file as its search found it, relative when a search
// path was ("LD_LIBRARY_PATH=."); the program never changes its folder, so
// the current one completes the name.
std::string SharedLibrary::path() const {
    const link_map* map = nullptr;
    if (dlinfo(handle_, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr ||
        map->l_name[0] == '\0') {
        return "";
    }
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(map->l_name, error);
    return error ? std::string() : full.lexically_normal().string();
}

} // namespace tarnwick::platform
