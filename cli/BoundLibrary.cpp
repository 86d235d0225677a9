#include "BoundLibrary.h"

#include "Sha256.h"

namespace tarnwick {

namespace {

// Exported by our stand-in only; the device maker's library has no such name.
constexpr const char* StandInMarker = "quorvix_stand_in";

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
    return reinterpret_cast<Function>(found);
}

} // namespace

BoundLibrary::BoundLibrary()
    : library_(loadDeviceLibrary()) {
    functions_.connect = find<decltype(functions_.connect)>(library_, "ConnectA");
    functions_.disconnect = find<decltype(functions_.disconnect)>(library_, "Disconnect");
    functions_.setRangeCal = find<decltype(functions_.setRangeCal)>(library_, "ADC_SetRangeCal");
    functions_.codes =
        library_.find(StandInMarker) != nullptr ? ResultCodes::StandIn : ResultCodes::Unknown;
}

LibraryFacts BoundLibrary::facts() const {
    LibraryFacts facts;
    facts.path = library_.path();
    facts.sha256 = fileSha256Hex(facts.path);
    facts.standIn = library_.find(StandInMarker) != nullptr;
    return facts;
}

} // namespace tarnwick
