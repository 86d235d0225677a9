// The socket layer's system side on POSIX systems (Linux).
#include "SocketNative.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/time.h>
#include <unistd.h>

namespace quorvix::net {

namespace {

// Neither send nor receive may raise SIGPIPE inside the host program when the
// device resets the connection; the error comes back as EPIPE instead.
#if defined(MSG_NOSIGNAL)
constexpr int NoSignal = MSG_NOSIGNAL;
#else
constexpr int NoSignal = 0; // systems without it use SO_NOSIGPIPE, set in openStream
#endif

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

namespace native {

void requireSockets() {}

bool timedOut(int code) {
    // An expired SO_RCVTIMEO or SO_SNDTIMEO reports "would block".
    return sockets::wouldBlock(code);
}

bool connectPending(int code) {
    return code == EINPROGRESS || code == EINTR;
}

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

Failure lookupFailure(int status) {
    switch (status) {
    case EAI_NONAME:
#ifdef EAI_NODATA
    case EAI_NODATA:
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY:
#endif
    case EAI_FAIL:
        return Failure::UnknownName;
    case EAI_AGAIN:
        return Failure::LookupUnavailable;
    case EAI_MEMORY:
        return Failure::OutOfMemory;
    case EAI_SYSTEM: {
        const Failure failure = failureOf(errno);
        const bool resources = failure == Failure::ProcessOutOfFiles ||
                               failure == Failure::SystemOutOfFiles ||
                               failure == Failure::OutOfMemory;
        return resources ? failure : Failure::Other;
    }
    default:
        return Failure::Malformed;
    }
}

Raw openStream(int family) {
    const int fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
#if defined(SO_NOSIGPIPE)
    const int noSigPipe = 1;
    if (fd >= 0 && ::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &noSigPipe, sizeof noSigPipe) != 0) {
        const int code = errno;
        ::close(fd);
        errno = code;
        return InvalidRaw;
    }
#endif
    return fd < 0 ? InvalidRaw : fd;
}

bool blockWithTimeOut(Raw socket, std::chrono::milliseconds timeout) {
    const int flags = ::fcntl(socket, F_GETFL);
    return flags >= 0 && ::fcntl(socket, F_SETFL, flags & ~O_NONBLOCK) == 0 &&
           setTimeout(socket, SO_RCVTIMEO, timeout) && setTimeout(socket, SO_SNDTIMEO, timeout);
}

long receive(Raw socket, std::uint8_t* data, std::size_t size) {
    return ::recv(socket, data, size, 0);
}

long send(Raw socket, const std::uint8_t* data, std::size_t size) {
    return ::send(socket, data, size, NoSignal);
}

Wait waitFor(Raw socket, Await what, Clock::time_point deadline) {
    // A reset shows as readable here, and the receive that follows reports it.
    const short events = what == Await::Connected ? POLLOUT : POLLIN;
    for (;;) {
        pollfd entry{socket, events, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(msUntil(deadline)));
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

std::optional<std::uint32_t> randomNumber() {
    std::uint32_t value = 0;
    for (;;) {
        // Four bytes come whole once the pool is ready, which it is long
        // before any program can reach a device.
        const ssize_t got = ::getrandom(&value, sizeof value, 0);
        if (got == static_cast<ssize_t>(sizeof value)) {
            return value;
        }
        if (got >= 0 || errno != EINTR) {
            return std::nullopt;
        }
    }
}

void shutdownBoth(Raw socket) {
    ::shutdown(socket, SHUT_RDWR);
}

void close(Raw socket) {
    ::close(socket);
}

} // namespace native

} // namespace quorvix::net
