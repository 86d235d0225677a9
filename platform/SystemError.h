// The calling thread's last error and the system's words for an error code:
// errno on Linux; GetLastError, or a Winsock code, on Windows.
#pragma once

#include <cstdint>
#include <string>

namespace tarnwick::platform {

// Clears the code, so that a failure which sets none reads as 0.
void clearLastError();
// Reads the code; call it at once after the failed call, before any other.
std::uint32_t readLastError();

// The system's words for an error code, one line, without a final full stop:
// "Connection refused".
std::string systemErrorText(std::uint32_t code);

} // namespace tarnwick::platform
