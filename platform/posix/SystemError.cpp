#include "SystemError.h"

#include <cerrno>
#include <cstring>

namespace tarnwick::platform {

void clearLastError() {
    errno = 0;
}

std::uint32_t readLastError() {
    return static_cast<std::uint32_t>(errno);
}

std::string systemErrorText(std::uint32_t code) {
    char text[256] = "";
    // The GNU strerror_r returns its text, which need not be in `text`.
    return ::strerror_r(static_cast<int>(code), text, sizeof text);
}

} // namespace tarnwick::platform
