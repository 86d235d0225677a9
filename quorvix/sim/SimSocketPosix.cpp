#include "SimOutput.h"
#include "SimSocket.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quorvix::sim {

namespace {

// Descriptors kept back from clients: standard streams and their
// non-blocking twins, the listening socket, and room to accept a connection
// only to close it.
constexpr rlim_t ReservedDescriptors = 16;

int fdOf(SocketHandle socket) {
    return static_cast<int>(socket);
}

std::string decimal(unsigned value) {
    char digits[12];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
    return std::string(digits, end);
}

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

SocketHandle openListener(const std::string& host, std::uint16_t port) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    const std::string service = decimal(port);
    addrinfo* addresses = nullptr;
    const int status = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &addresses);
    if (status != 0) {
        printError("cannot resolve '" + host + "': " + ::gai_strerror(status));
        return InvalidSocket;
    }
    int listenFd = -1;
    int lastError = 0;
    for (const addrinfo* address = addresses; address != nullptr; address = address->ai_next) {
        const int fd =
            ::socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                     address->ai_protocol);
        if (fd < 0) {
            lastError = errno;
            continue;
        }
        // A restarted device can take its port back while old connections
        // linger in TIME_WAIT.
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        // The system's longest queue of connections not yet accepted, so that
        // many clients connecting at once are not held back by lost handshakes.
        if (::bind(fd, address->ai_addr, address->ai_addrlen) == 0 &&
            ::listen(fd, SOMAXCONN) == 0) {
            listenFd = fd;
            break;
        }
        lastError = errno;
        ::close(fd);
    }
    ::freeaddrinfo(addresses);
    if (listenFd < 0) {
        printError("cannot listen on '" + host + "' port " + decimal(port) + ": " +
                   std::strerror(lastError));
        return InvalidSocket;
    }
    return static_cast<SocketHandle>(listenFd);
}

std::string boundAddress(SocketHandle listener) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    ::getsockname(fdOf(listener), reinterpret_cast<sockaddr*>(&address), &length);
    char host[NI_MAXHOST] = {};
    if (::getnameinfo(reinterpret_cast<const sockaddr*>(&address), length, host, sizeof host,
                      nullptr, 0, NI_NUMERICHOST) != 0) {
        std::strcpy(host, "?");
    }
    if (address.ss_family == AF_INET6) {
        return std::string("[") + host +
               "]:" + decimal(ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port));
    }
    return std::string(host) + ":" +
           decimal(ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port));
}

Accepted acceptClient(SocketHandle listener) {
    Accepted result;
    const int fd = ::accept4(fdOf(listener), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
            result.status = AcceptStatus::OutOfResources;
            result.error = std::strerror(errno);
        }
        // EAGAIN: all taken. Anything else (a client that reset before being
        // accepted): try again at the next readiness.
        return result;
    }
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    result.status = AcceptStatus::Accepted;
    result.socket = static_cast<SocketHandle>(fd);
    return result;
}

long receiveSome(SocketHandle socket, std::uint8_t* data, std::size_t size) {
    for (;;) {
        const ssize_t n = ::recv(fdOf(socket), data, size, 0);
        if (n >= 0) {
            return static_cast<long>(n);
        }
        if (errno == EINTR) {
            continue;
        }
        return errno == EAGAIN || errno == EWOULDBLOCK ? WouldBlock : Failed;
    }
}

long sendSome(SocketHandle socket, const std::uint8_t* data, std::size_t size) {
    for (;;) {
        const ssize_t n = ::send(fdOf(socket), data, size, MSG_NOSIGNAL);
        if (n >= 0) {
            return static_cast<long>(n);
        }
        if (errno == EINTR) {
            continue;
        }
        return errno == EAGAIN || errno == EWOULDBLOCK ? WouldBlock : Failed;
    }
}

void closeSocket(SocketHandle socket) {
    ::close(fdOf(socket));
}

} // namespace quorvix::sim
