// Text as the system's narrow calls take it. The core speaks UTF-8; the device
// library's ConnectA takes the system's narrow text.
#pragma once

#include <string>

namespace tarnwick::platform {

// `utf8` as a program of this system hands typed text to a narrow call: on
// Windows in the ANSI code page, where a character the code page lacks
// becomes its best fit; on Linux unchanged, already in the locale's encoding.
std::string narrowSystemText(const std::string& utf8);

} // namespace tarnwick::platform
