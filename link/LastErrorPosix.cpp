/*
 * Keeps the code in errno, of which each thread has its own.
 */
#include "LastError.h"

#include <cerrno>

namespace tarnwick {

void clearLastError() {
    errno = 0;
}

std::uint32_t readLastError() {
    return static_cast<std::uint32_t>(errno);
}

} // namespace tarnwick
