// The simulated device's sockets, the system's side on POSIX systems (Linux).
#include "SimSocketNative.h"

#include <cerrno>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

namespace quorvix::sim {

namespace {

// Descriptors kept back from clients: standard streams and their
// non-blocking twins, the listening socket, and room to accept a connection
// only to close it.
constexpr rlim_t ReservedDescriptors = 16;

} // namespace

bool startSockets() {
    return true;
}

// Raises the soft descriptor limit to the hard one and returns how many
// clients that leaves room for.
std::size_t clientCapacity() {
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

namespace native {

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

long receive(Raw socket, std::uint8_t* data, std::size_t size) {
    return ::recv(socket, data, size, 0);
}

long send(Raw socket, const std::uint8_t* data, std::size_t size) {
    return ::send(socket, data, size, MSG_NOSIGNAL);
}

void close(Raw socket) {
    ::close(socket);
}

} // namespace native

} // namespace quorvix::sim
