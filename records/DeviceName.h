// A device's own name, from the fleet file's device column or --device. It
// names the device's records, so it must be a file name that every system
// holds alike: the same rule on Linux and on Windows, so that a fleet file
// moves between them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

// In bytes of UTF-8. A record's file name is the name (one byte more when it
// starts with a dot) with "-YYYYMMDDTHHMMSSZ", a collision suffix of up to
// "-1000" and ".json" after it (Record.h): 28 bytes. 200 leaves those and
// room for a temporary name beside the record within 255, the longest file
// name on Linux's file systems, in bytes, and on Windows, in UTF-16 units.
inline constexpr std::size_t DeviceNameLimit = 200;

// Why `name` cannot name a device ("is empty", "is a name Windows keeps for
// a device"), to follow the name in a message; nothing when it can.
std::optional<std::string> deviceNameFault(std::string_view name);

} // namespace tarnwick
