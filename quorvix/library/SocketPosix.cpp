// The socket layer on POSIX systems (Linux).
#include "Socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace quorvix::net {

static_assert(sizeof(Endpoint::address) >= sizeof(sockaddr_storage));
static_assert(alignof(sockaddr_storage) <= 8);

namespace {

// Neither send nor receive may raise SIGPIPE inside the host program when the
// device resets the connection; the error comes back as EPIPE instead.
#if defined(MSG_NOSIGNAL)
constexpr int NoSignal = MSG_NOSIGNAL;
#else
constexpr int NoSignal = 0; // systems without it use SO_NOSIGPIPE, set in connect
#endif

int fdOf(std::intptr_t native) {
    return static_cast<int>(native);
}

// Milliseconds left until `deadline`, for poll: 0 once it has passed.
int msUntil(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

enum class Wait { Ready, TimedOut, Failed };

// Waits until `fd` is ready for `events` or the deadline passes; errno is set
// when the result is Failed.
Wait waitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, msUntil(deadline));
        if (ready > 0) {
            return Wait::Ready;
        }
        if (ready == 0) {
            // poll may wake a little early; only a passed deadline counts.
            if (Clock::now() >= deadline) {
                return Wait::TimedOut;
            }
            continue;
        }
        if (errno != EINTR) {
            return Wait::Failed;
        }
    }
}

// What the system reports while opening a connection, in the library's terms.
Failure failureOf(int code) {
    switch (code) {
    case EINVAL:
        // The address cannot be connected to as written: a link-local IPv6
        // address without its zone, for one.
        return Failure::Malformed;
    case ECONNREFUSED:
        return Failure::Refused;
    case ETIMEDOUT:
        return Failure::TimedOut;
    case EHOSTUNREACH:
    case EHOSTDOWN:
        return Failure::HostUnreachable;
    case ENETUNREACH:
    case ENETDOWN:
    case EAFNOSUPPORT:
    case EADDRNOTAVAIL:
    case EPROTONOSUPPORT:
        return Failure::NetworkUnreachable;
    case ECONNRESET:
    case ECONNABORTED:
    case EPIPE:
        return Failure::Reset;
    case EMFILE:
        return Failure::ProcessOutOfFiles;
    case ENFILE:
        return Failure::SystemOutOfFiles;
    case ENOMEM:
    case ENOBUFS:
        return Failure::OutOfMemory;
    default:
        return Failure::Other;
    }
}

Transfer failed(int code) {
    return {Io::Failed, 0, failureOf(code)};
}

bool setTimeout(int fd, int option, std::chrono::milliseconds timeout) {
    timeval value{};
    value.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    value.tv_usec = static_cast<suseconds_t>(timeout.count() % 1000 * 1000);
    // A zero time-out would mean "wait forever".
    if (value.tv_sec == 0 && value.tv_usec == 0) {
        value.tv_usec = 1;
    }
    return ::setsockopt(fd, SOL_SOCKET, option, &value, sizeof value) == 0;
}

void portText(std::uint16_t port, std::array<char, 8>& text) {
    std::to_chars(text.data(), text.data() + text.size() - 1, port);
}

} // namespace

void setLastError(Failure failure) {
    switch (failure) {
    case Failure::Malformed:
        errno = EINVAL;
        return;
    case Failure::UnknownName:
        errno = ENXIO;
        return;
    case Failure::LookupUnavailable:
        errno = EAGAIN;
        return;
    case Failure::Refused:
        errno = ECONNREFUSED;
        return;
    case Failure::TimedOut:
        errno = ETIMEDOUT;
        return;
    case Failure::HostUnreachable:
        errno = EHOSTUNREACH;
        return;
    case Failure::NetworkUnreachable:
        errno = ENETUNREACH;
        return;
    case Failure::Reset:
        errno = ECONNRESET;
        return;
    case Failure::NotTheDevice:
        errno = EPROTO;
        return;
    case Failure::ProcessOutOfFiles:
        errno = EMFILE;
        return;
    case Failure::SystemOutOfFiles:
        errno = ENFILE;
        return;
    case Failure::OutOfMemory:
        errno = ENOMEM;
        return;
    case Failure::Other:
        break;
    }
    errno = EIO;
}

std::vector<Endpoint> resolveName(const std::string& name, std::uint16_t port) {
    std::array<char, 8> service{};
    portText(port, service);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* head = nullptr;
    const int status = ::getaddrinfo(name.c_str(), service.data(), &hints, &head);
    if (status != 0) {
        switch (status) {
        case EAI_NONAME:
#ifdef EAI_NODATA
        case EAI_NODATA:
#endif
#ifdef EAI_ADDRFAMILY
        case EAI_ADDRFAMILY:
#endif
        case EAI_FAIL:
            throw ConnectError{Failure::UnknownName};
        case EAI_AGAIN:
            throw ConnectError{Failure::LookupUnavailable};
        case EAI_MEMORY:
            throw ConnectError{Failure::OutOfMemory};
        case EAI_SYSTEM: {
            const Failure failure = failureOf(errno);
            const bool resources = failure == Failure::ProcessOutOfFiles ||
                                   failure == Failure::SystemOutOfFiles ||
                                   failure == Failure::OutOfMemory;
            throw ConnectError{resources ? failure : Failure::Other};
        }
        default:
            throw ConnectError{Failure::Malformed};
        }
    }
    std::vector<Endpoint> endpoints;
    try {
        for (const addrinfo* entry = head; entry != nullptr; entry = entry->ai_next) {
            if (entry->ai_addrlen > sizeof(Endpoint::address)) {
                continue;
            }
            Endpoint endpoint;
            std::memcpy(endpoint.address.data(), entry->ai_addr, entry->ai_addrlen);
            endpoint.size = static_cast<std::uint32_t>(entry->ai_addrlen);
            endpoints.push_back(endpoint);
        }
    } catch (...) {
        ::freeaddrinfo(head);
        throw;
    }
    ::freeaddrinfo(head);
    if (endpoints.empty()) {
        throw ConnectError{Failure::UnknownName};
    }
    return endpoints;
}

Endpoint numericEndpoint(const std::string& address, bool ipv6, std::uint16_t port) {
    Endpoint endpoint;
    if (!ipv6) {
        sockaddr_in in{};
        in.sin_family = AF_INET;
        in.sin_port = htons(port);
        // The unspecified address names no device: connecting to it would
        // reach whatever listens on this machine.
        if (::inet_pton(AF_INET, address.c_str(), &in.sin_addr) != 1 ||
            in.sin_addr.s_addr == htonl(INADDR_ANY)) {
            throw ConnectError{Failure::Malformed};
        }
        std::memcpy(endpoint.address.data(), &in, sizeof in);
        endpoint.size = sizeof in;
        return endpoint;
    }
    sockaddr_in6 in6{};
    in6.sin6_family = AF_INET6;
    in6.sin6_port = htons(port);
    const auto percent = address.find('%');
    const std::string bare = address.substr(0, percent);
    if (::inet_pton(AF_INET6, bare.c_str(), &in6.sin6_addr) != 1 ||
        IN6_IS_ADDR_UNSPECIFIED(&in6.sin6_addr) ||
        (IN6_IS_ADDR_V4MAPPED(&in6.sin6_addr) && in6.sin6_addr.s6_addr32[3] == 0)) {
        throw ConnectError{Failure::Malformed};
    }
    if (percent != std::string::npos) {
        // The zone says which interface a link-local address lies behind: a
        // name of this machine's, or its index. On any other address the
        // system ignores it, so it is accepted there as well.
        const std::string zone = address.substr(percent + 1);
        std::uint32_t index = 0;
        const auto [end, error] = std::from_chars(zone.data(), zone.data() + zone.size(), index);
        if (error != std::errc{} || end != zone.data() + zone.size()) {
            index = ::if_nametoindex(zone.c_str());
        } else if (char name[IF_NAMESIZE]; ::if_indextoname(index, name) == nullptr) {
            index = 0;
        }
        if (index == 0) {
            throw ConnectError{Failure::UnknownName};
        }
        in6.sin6_scope_id = index;
    }
    std::memcpy(endpoint.address.data(), &in6, sizeof in6);
    endpoint.size = sizeof in6;
    return endpoint;
}

Socket::~Socket() {
    close();
}

Socket::Socket(Socket&& other) noexcept
    : native_(other.native_) {
    other.native_ = Invalid;
}

Socket& Socket::operator=(Socket&& other) noexcept {
    if (this != &other) {
        close();
        native_ = other.native_;
        other.native_ = Invalid;
    }
    return *this;
}

void Socket::close() {
    if (native_ != Invalid) {
        ::close(fdOf(native_));
        native_ = Invalid;
    }
}

Socket Socket::connect(const Endpoint& endpoint, Clock::time_point deadline) {
    const auto* address = reinterpret_cast<const sockaddr*>(endpoint.address.data());
    const int fd =
        ::socket(address->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) {
        throw ConnectError{failureOf(errno)};
    }
    Socket socket(fd);
    auto fail = [](int code) { throw ConnectError{failureOf(code)}; };
#if defined(SO_NOSIGPIPE)
    const int noSigPipe = 1;
    if (::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &noSigPipe, sizeof noSigPipe) != 0) {
        fail(errno);
    }
#endif
    if (::connect(fd, address, endpoint.size) != 0) {
        if (errno != EINPROGRESS && errno != EINTR) {
            fail(errno);
        }
        const Wait wait = waitFor(fd, POLLOUT, deadline);
        if (wait == Wait::TimedOut) {
            fail(ETIMEDOUT);
        }
        if (wait == Wait::Failed) {
            fail(errno);
        }
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
            fail(errno);
        }
        if (error != 0) {
            fail(error);
        }
    }
    // Without this, delayed acknowledgement holds every round trip back by
    // about 40 ms.
    const int on = 1;
    if (::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0) {
        fail(errno);
    }
    return socket;
}

Transfer Socket::readExactly(std::span<std::uint8_t> data, Clock::time_point deadline) {
    const int fd = fdOf(native_);
    std::size_t got = 0;
    while (got < data.size()) {
        const ssize_t n = ::recv(fd, data.data() + got, data.size() - got, 0);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
            continue;
        }
        if (n == 0) {
            return {Io::Closed, got};
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            return failed(errno);
        }
        const Wait wait = waitFor(fd, POLLIN, deadline);
        if (wait == Wait::TimedOut) {
            return {Io::TimedOut, got};
        }
        if (wait == Wait::Failed) {
            return failed(errno);
        }
    }
    return {Io::Done, got};
}

void Socket::blockWithTimeOut(std::chrono::milliseconds timeout) {
    const int fd = fdOf(native_);
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 ||
        !setTimeout(fd, SO_RCVTIMEO, timeout) || !setTimeout(fd, SO_SNDTIMEO, timeout)) {
        throw ConnectError{failureOf(errno)};
    }
}

Transfer Socket::sendAll(std::span<const std::uint8_t> data) {
    const int fd = fdOf(native_);
    std::size_t sent = 0;
    while (sent < data.size()) {
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, NoSignal);
        if (n >= 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return {Io::TimedOut, sent};
        }
        return failed(errno);
    }
    return {Io::Done, sent};
}

Transfer Socket::receiveSome(std::span<std::uint8_t> buffer) {
    for (;;) {
        const ssize_t n = ::recv(fdOf(native_), buffer.data(), buffer.size(), 0);
        if (n > 0) {
            return {Io::Done, static_cast<std::size_t>(n)};
        }
        if (n == 0) {
            return {Io::Closed, 0};
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return {Io::TimedOut, 0};
        }
        if (errno != EINTR) {
            return failed(errno);
        }
    }
}

Transfer Socket::receiveSomeBefore(std::span<std::uint8_t> buffer, Clock::time_point deadline) {
    const Wait wait = waitFor(fdOf(native_), POLLIN, deadline);
    if (wait == Wait::TimedOut) {
        return {Io::TimedOut, 0};
    }
    if (wait == Wait::Failed) {
        return failed(errno);
    }
    return receiveSome(buffer);
}

void Socket::shutdown() {
    if (native_ != Invalid) {
        ::shutdown(fdOf(native_), SHUT_RDWR);
    }
}

} // namespace quorvix::net
