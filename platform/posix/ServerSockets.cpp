// The simulated device's side of the sockets on POSIX systems (Linux).
#include "ServerSockets.h"

#include <cerrno>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

namespace tarnwick::platform {

namespace {

// Descriptors kept back from clients: standard streams and their
// non-blocking twins, the listening socket, and room to accept a connection
// only to close it.
constexpr rlim_t ReservedDescriptors = 16;

} // namespace

// Raises the soft descriptor limit to the hard one and returns how many
// clients that leaves room for.
std::size_t socketCapacity() {
    // Without a limit to read, as many as any bench has had.
    constexpr std::size_t Fallback = 256;
    // An unlimited limit still has an end: past a million clients the poll
    // loop itself is the bottleneck.
    constexpr std::size_t Unlimited = 1 << 20;
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return Fallback;
    }
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) {
            limit = raised;
        }
    }
    if (limit.rlim_cur == RLIM_INFINITY) {
        return Unlimited;
    }
    return limit.rlim_cur > ReservedDescriptors
               ? static_cast<std::size_t>(limit.rlim_cur - ReservedDescriptors)
               : 1;
}

bool outOfResources(int code) {
    return code == EMFILE || code == ENFILE || code == ENOBUFS || code == ENOMEM;
}

std::string errorText(int code) {
    return std::strerror(code);
}

std::string lookupErrorText(int status) {
    return ::gai_strerror(status);
}

Raw openListening(const addrinfo& address) {
    const int fd = ::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                            address.ai_protocol);
    if (fd >= 0) {
        // A restarted device can take its port back while old connections
        // linger in TIME_WAIT.
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    }
    return fd;
}

Raw acceptOne(Raw listener) {
    return ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
}

} // namespace tarnwick::platform
