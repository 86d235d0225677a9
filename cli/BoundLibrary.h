// The device library, loaded when a command first needs a device: --help,
// --version, check and compare run where no library is installed.
#pragma once

#include "DeviceCalls.h"
#include "Library.h"
#include "Report.h"

#include <string>

namespace tarnwick {

// Why the device library cannot be used, as the one line to show.
class DeviceLibraryUnavailable {
public:
    explicit DeviceLibraryUnavailable(std::string message)
        : message_(std::move(message)) {}
    const std::string& message() const { return message_; }

private:
    std::string message_;
};

class BoundLibrary {
public:
    // Loads the library by the system's search and finds its three functions
    // by name. Throws DeviceLibraryUnavailable.
    BoundLibrary();

    const DeviceLibrary& functions() const { return functions_; }
    // Its file, that file's SHA-256 and whether it says it is our stand-in.
    LibraryFacts facts() const;

private:
    platform::SharedLibrary library_;
    DeviceLibrary functions_;
};

} // namespace tarnwick
