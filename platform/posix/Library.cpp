/*
 * Loads a shared library through dlopen and looks up its exports by name; a constructed object
 * always holds a valid handle.
 */
#include "Library.h"

#include <dlfcn.h>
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

std::string SharedLibrary::path() const {
    const link_map* map = nullptr;
    if (dlinfo(handle_, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr) {
        return "";
    }
    return map->l_name;
}

} // namespace tarnwick::platform
