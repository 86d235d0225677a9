/*
 * Loads the device library and resolves the functions the program calls in it. A library that
 * cannot be loaded and one that lacks a function both end in DeviceLibraryUnavailable, so a
 * constructed BoundLibrary has all three pointers set.
 */
#include "BoundLibrary.h"

#include "Record.h"

namespace tarnwick {

namespace {

platform::SharedLibrary loadDeviceLibrary() {
    try {
        return platform::SharedLibrary(platform::DeviceLibraryFileName);
    } catch (const platform::SharedLibraryError& error) {
        throw DeviceLibraryUnavailable(std::string("the device library ") +
                                       platform::DeviceLibraryFileName +
                                       " cannot be loaded: " + error.reason());
    }
}

template <typename Function>
Function find(const platform::SharedLibrary& library, const char* name) {
    void* const found = library.find(name);
    if (found == nullptr) {
        throw DeviceLibraryUnavailable(library.path() + " has no function " + name +
                                       ": it is not a device library");
    }
    // The cast checks nothing: the declared pointer type must match the library's real signature
    // and calling convention.
    return reinterpret_cast<Function>(found);
}

} // namespace

BoundLibrary::BoundLibrary()
    : library_(loadDeviceLibrary()) {
    // These pointers lead into library_ and are good only while it stays loaded.
    functions_.connect = find<decltype(functions_.connect)>(library_, "ConnectA");
    functions_.disconnect = find<decltype(functions_.disconnect)>(library_, "Disconnect");
    functions_.setRangeCal = find<decltype(functions_.setRangeCal)>(library_, "ADC_SetRangeCal");
    functions_.codes = isStandIn(library_) ? ResultCodes::StandIn : ResultCodes::Unknown;
}

LibraryFacts BoundLibrary::facts() const {
    return libraryFacts(library_);
}

} // namespace tarnwick
