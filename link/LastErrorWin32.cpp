/*
 * Goes through the calling thread's Win32 last-error value, which later API calls may overwrite.
 */
#include "LastError.h"

#include <windows.h>

namespace tarnwick {

void clearLastError() {
    SetLastError(0);
}

std::uint32_t readLastError() {
    return GetLastError();
}

} // namespace tarnwick
