// A library the program loads when it first needs it, rather than the loader
// at start: a command that needs no device runs without the device library.
#pragma once

#include <string>
#include <utility>

namespace tarnwick::platform {

class SharedLibrary {
public:
    // Loads the library named `fileName` from where it belongs: on Windows
    // the program's folder, then the system's, never the current folder; on
    // Linux the loader's search, whose run paths name no current folder.
    // Throws SharedLibraryError.
    // The library stays loaded for the rest of the process, never unloaded:
    // threads of its own may outlive the last call into it.
    explicit SharedLibrary(const char* fileName);
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // The function or data exported under `name`; null when there is none.
    void* find(const char* name) const;
    // The file the system loaded, by its full path (UTF-8 on Windows).
    std::string path() const;

private:
    void* handle_;
};

// What the system said when the library could not be loaded.
class SharedLibraryError {
public:
    explicit SharedLibraryError(std::string reason)
        : reason_(std::move(reason)) {}
    const std::string& reason() const { return reason_; }

private:
    std::string reason_;
};

// The device library's file name on this system.
extern const char* const DeviceLibraryFileName;

} // namespace tarnwick::platform
