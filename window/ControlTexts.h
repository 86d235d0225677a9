// What the window says before anyone types into it: the buttons' captions, the
// notice, the fields' starting entries, the row's signs and the names that a
// screen reader reads for each control. Both front ends take their texts from
// here, so that the two windows read alike; the range labels come from
// RangeTable.h. UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace tarnwick {

// The device address that the window opens with, where the simulated device
// listens by default.
inline constexpr std::string_view DefaultHost = "127.0.0.1";
inline constexpr std::string_view ConnectCaption = "Connect";
inline constexpr std::string_view DisconnectCaption = "Disconnect";
inline constexpr std::string_view UpdateCaption = "Update";
// Shown in the button spot while Connect blocks.
inline constexpr std::string_view ConnectingNotice = "Connecting...";

// A row's starting entries leave the range as it is measured: scale 1,
// offset 0. The row reads "label × scale + offset".
inline constexpr std::string_view DefaultScale = "1";
inline constexpr std::string_view DefaultOffset = "0";
inline constexpr std::string_view ScaleSign = "\u00d7";
inline constexpr std::string_view OffsetSign = "+";

// The address field has no label of its own on screen.
inline constexpr std::string_view HostFieldName = "Device address";
inline constexpr std::string_view ConnectDescription =
    "Opens a connection to the device at the address";
inline constexpr std::string_view DisconnectDescription = "Closes the connection to the device";
inline constexpr std::string_view UpdateDescription =
    "Writes the scale and offset of all eight ranges to the device";

// A row's two fields are named after its range: "Scale 0-10 V", "Offset 0-10 V".
inline std::string scaleFieldName(std::string_view rangeName) {
    return std::string("Scale ").append(rangeName);
}
inline std::string offsetFieldName(std::string_view rangeName) {
    return std::string("Offset ").append(rangeName);
}

} // namespace tarnwick
