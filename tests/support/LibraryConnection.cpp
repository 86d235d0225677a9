#include "LibraryConnection.h"

#include "QuorvixLibrary.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace tarnwick {

std::uint32_t connectTo(const std::string& host) {
    errno = 0;
    const std::uint32_t handle = ConnectA(host.c_str(), 0);
    // errno holds the reason only until the next call.
    const int error = errno;
    if (handle == 0) {
        throw std::runtime_error("ConnectA(\"" + host + "\"): " + std::strerror(error));
    }
    return handle;
}

} // namespace tarnwick
