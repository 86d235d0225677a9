// The calling thread's last-error code, the reason a failed ConnectA leaves:
// errno on Linux, GetLastError on Windows.
#pragma once

#include <cstdint>

namespace tarnwick {

// Clears the code, so that a failure which sets none reads as 0.
void clearLastError();
// Reads the code; call it at once after the library call, before any other.
std::uint32_t readLastError();

} // namespace tarnwick
