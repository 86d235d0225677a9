/*
 * Loads a DLL by name, looks up its exports and tells which file Windows took it from. The
 * constructor throws with the system's text when loading fails, so find and path work with the
 * handle it obtained.
 */
#include "Library.h"

#include "SystemError.h"
#include "WideText.h"

#include <windows.h>

namespace tarnwick::platform {

const char* const DeviceLibraryFileName = "Quorvix.dll";

// The program's folder, then Windows' own folder; never the current folder
// or PATH, where any file of that name may lie.
SharedLibrary::SharedLibrary(const char* fileName)
    : handle_(LoadLibraryExW(toWide(fileName).c_str(), nullptr,
                             LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32)) {
    if (handle_ == nullptr) {
        const DWORD error = GetLastError();
        throw SharedLibraryError(systemErrorText(error));
    }
}

void* SharedLibrary::find(const char* name) const {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

std::string SharedLibrary::path() const {
    // A buffer that is too small gets a cut-off path and its own size as the length, so only a
    // length below the size is a whole path: 260 back from 260 means another try with 520.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(static_cast<HMODULE>(handle_), path.data(),
                                                static_cast<DWORD>(path.size()));
        if (length == 0) {
            return "";
        }
        if (length < path.size()) {
            path.resize(length);
            return toUtf8(path);
        }
        path.resize(path.size() * 2);
    }
}

} // namespace tarnwick::platform
