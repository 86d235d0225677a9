// Who runs the program, on which machine, and which file a loaded library
// came from: what a record says beside the device's lines.
#pragma once

#include <optional>
#include <string>

namespace tarnwick::platform {

// The login name of the user running the program; empty when the system
// gives none.
std::string loginName();
// The machine's name as the system knows it; empty when it gives none.
std::string machineName();

struct LoadedLibrary {
    std::string path; // UTF-8 on Windows, the system's bytes on Linux
    // The library exports `marker`, looked up at run time.
    bool hasMarker = false;
};

// The library that holds the code at `address` (a function it exports), and
// whether it also exports the function or data named `marker`. None when the
// address lies in no loaded library.
std::optional<LoadedLibrary> libraryHolding(const void* address, const char* marker);

} // namespace tarnwick::platform
