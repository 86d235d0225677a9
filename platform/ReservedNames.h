// The file names Windows keeps for its devices. A file so named is the device
// in every folder and with any extension: "C:\data\nul.txt" is NUL and
// "com1.csv" the serial port. Written once for both systems: Windows refuses
// to read such a file, and a name that must hold on every system is held to
// them on Linux too.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace tarnwick::platform {

// Whether the file name `name` (no folder in it) is one of CON, PRN, AUX, NUL,
// CONIN$, CONOUT$, COM0 to COM9 and LPT0 to LPT9 (and with a superscript 1, 2
// or 3), in any case, alone or before an extension, with or without spaces
// before the extension ("NUL .txt").
inline bool isWindowsDeviceName(std::string_view name) {
    name = name.substr(0, name.find('.'));
    while (!name.empty() && name.back() == ' ') {
        name.remove_suffix(1);
    }
    std::string upper(name);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    static constexpr std::array<std::string_view, 6> Plain = {"CON", "PRN",    "AUX",
                                                              "NUL", "CONIN$", "CONOUT$"};
    for (const std::string_view device : Plain) {
        if (upper == device) {
            return true;
        }
    }
    if (!upper.starts_with("COM") && !upper.starts_with("LPT")) {
        return false;
    }
    const std::string_view number = std::string_view(upper).substr(3);
    // U+00B9, U+00B2 and U+00B3 in UTF-8.
    return (number.size() == 1 && number[0] >= '0' && number[0] <= '9') || number == "\xC2\xB9" ||
           number == "\xC2\xB2" || number == "\xC2\xB3";
}

} // namespace tarnwick::platform
