#include "DeviceName.h"

#include "ReservedNames.h"

namespace tarnwick {

namespace {

// C0 controls and DEL, and the C1 controls as UTF-8 (U+0080 to U+009F).
bool hasControl(std::string_view name) {
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto byte = static_cast<unsigned char>(name[i]);
        if (byte < 0x20 || byte == 0x7F) {
            return true;
        }
        if (byte == 0xC2 && i + 1 < name.size()) {
            const auto next = static_cast<unsigned char>(name[i + 1]);
            if (next >= 0x80 && next <= 0x9F) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

std::optional<std::string> deviceNameFault(std::string_view name) {
    if (name.empty()) {
        return "is empty";
    }
    if (name.find_first_of("/\\") != std::string_view::npos) {
        return "holds a path separator";
    }
    if (hasControl(name)) {
        return "holds a control character";
    }
    // Windows drops them from a file's name.
    if (name.back() == '.' || name.back() == ' ') {
        return name.back() == '.' ? "ends in a dot" : "ends in a space";
    }
    if (platform::isWindowsDeviceName(name)) {
        return "is a name Windows keeps for a device";
    }
    if (name.size() > DeviceNameLimit) {
        return "is " + std::to_string(name.size()) + " bytes long, more than " +
               std::to_string(DeviceNameLimit);
    }
    return std::nullopt;
}

} // namespace tarnwick
