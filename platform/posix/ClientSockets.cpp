// The device library's side of the sockets on POSIX systems (Linux).
#include "ClientSockets.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/time.h>
#include <unistd.h>

namespace tarnwick::platform {

namespace {

// Splits the time-out into whole seconds and the rest in microseconds: 2500 ms gives tv_sec 2 and
// tv_usec 500000.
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

// Gives each failure an errno value for the caller to read. failureOf is not a full inverse:
// ENXIO, EAGAIN and EPROTO, set here for UnknownName, LookupUnavailable and NotTheDevice, all come
// back from it as Other.
void setLastError(ConnectFailure failure) {
    switch (failure) {
    case ConnectFailure::Malformed:
        errno = EINVAL;
        return;
    case ConnectFailure::UnknownName:
        errno = ENXIO;
        return;
    case ConnectFailure::LookupUnavailable:
        errno = EAGAIN;
        return;
    case ConnectFailure::Refused:
        errno = ECONNREFUSED;
        return;
    case ConnectFailure::TimedOut:
        errno = ETIMEDOUT;
        return;
    case ConnectFailure::HostUnreachable:
        errno = EHOSTUNREACH;
        return;
    case ConnectFailure::NetworkUnreachable:
        errno = ENETUNREACH;
        return;
    case ConnectFailure::Reset:
        errno = ECONNRESET;
        return;
    case ConnectFailure::NotTheDevice:
        errno = EPROTO;
        return;
    case ConnectFailure::ProcessOutOfFiles:
        errno = EMFILE;
        return;
    case ConnectFailure::SystemOutOfFiles:
        errno = ENFILE;
        return;
    case ConnectFailure::OutOfMemory:
        errno = ENOMEM;
        return;
    case ConnectFailure::Other:
        break;
    }
    errno = EIO;
}

// Meaningful only for a socket that blockWithTimeOut has prepared; on a non-blocking one the same
// code just means that nothing is ready yet.
bool timedOut(int code) {
    // An expired SO_RCVTIMEO or SO_SNDTIMEO reports "would block".
    return wouldBlock(code);
}

// A connect cut short by a signal goes on in the background, so EINTR is waited out like
// EINPROGRESS; a second connect call would fail with EALREADY.
bool connectPending(int code) {
    return code == EINPROGRESS || code == EINTR;
}

ConnectFailure failureOf(int code) {
    switch (code) {
    case EINVAL:
        // The address cannot be connected to as written: a link-local IPv6
        // address without its zone, for one.
        return ConnectFailure::Malformed;
    case ECONNREFUSED:
        return ConnectFailure::Refused;
    case ETIMEDOUT:
        return ConnectFailure::TimedOut;
    case EHOSTUNREACH:
    case EHOSTDOWN:
        return ConnectFailure::HostUnreachable;
    case ENETUNREACH:
    case ENETDOWN:
    // The next three mean that this machine cannot use such an address at all, for example an IPv6
    // one where IPv6 is switched off, so they count as an unreachable network.
    case EAFNOSUPPORT:
    case EADDRNOTAVAIL:
    case EPROTONOSUPPORT:
        return ConnectFailure::NetworkUnreachable;
    case ECONNRESET:
    case ECONNABORTED:
    case EPIPE:
        return ConnectFailure::Reset;
    case EMFILE:
        return ConnectFailure::ProcessOutOfFiles;
    case ENFILE:
        return ConnectFailure::SystemOutOfFiles;
    case ENOMEM:
    case ENOBUFS:
        return ConnectFailure::OutOfMemory;
    default:
        return ConnectFailure::Other;
    }
}

// Takes the status of getaddrinfo, not an errno value. For EAI_SYSTEM the reason is in errno, so
// call this before anything else can overwrite it.
ConnectFailure lookupFailure(int status) {
    switch (status) {
    case EAI_NONAME:
#ifdef EAI_NODATA
    case EAI_NODATA:
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY:
#endif
    case EAI_FAIL:
        return ConnectFailure::UnknownName;
    case EAI_AGAIN:
        return ConnectFailure::LookupUnavailable;
    case EAI_MEMORY:
        return ConnectFailure::OutOfMemory;
    case EAI_SYSTEM: {
        const ConnectFailure failure = failureOf(errno);
        const bool resources = failure == ConnectFailure::ProcessOutOfFiles ||
                               failure == ConnectFailure::SystemOutOfFiles ||
                               failure == ConnectFailure::OutOfMemory;
        // Only a shortage keeps its own name. An ECONNREFUSED met during the lookup, say, would
        // otherwise read as the device refusing the connection, though no connect was tried.
        return resources ? failure : ConnectFailure::Other;
    }
    default:
        return ConnectFailure::Malformed;
    }
}

// The socket starts non-blocking, so a connect on it returns at once and waitFor can hold the wait
// to a deadline. Setting SOCK_CLOEXEC in the same call leaves no moment in which another thread's
// fork and exec could inherit the descriptor.
Raw openStream(int family) {
    const int fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
#if defined(SO_NOSIGPIPE)
    const int noSigPipe = 1;
    if (fd >= 0 && ::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &noSigPipe, sizeof noSigPipe) != 0) {
        // close may change errno, so the reason is saved before it and put back after.
        const int code = errno;
        ::close(fd);
        errno = code;
        return InvalidRaw;
    }
#endif
    return fd < 0 ? InvalidRaw : fd;
}

// Turns a non-blocking socket into a blocking one whose receives and sends give up after
// `timeout`. Only O_NONBLOCK is cleared; the other status flags stay. The steps stop at the first
// that fails, with its reason in errno, and those already done are not undone.
bool blockWithTimeOut(Raw socket, std::chrono::milliseconds timeout) {
    const int flags = ::fcntl(socket, F_GETFL);
    return flags >= 0 && ::fcntl(socket, F_SETFL, flags & ~O_NONBLOCK) == 0 &&
           setTimeout(socket, SO_RCVTIMEO, timeout) && setTimeout(socket, SO_SNDTIMEO, timeout);
}

// Ready means that poll reported something, not that it went well: poll also wakes for errors and
// hang-ups, so a refused connect is Ready too and its outcome must be read from the socket.
Wait waitFor(Raw socket, Await what, SteadyClock::time_point deadline) {
    // A reset shows as readable here, and the receive that follows reports it.
    const short events = what == Await::Connected ? POLLOUT : POLLIN;
    for (;;) {
        pollfd entry{socket, events, 0};
        // The time left is worked out anew on each pass, so signals and early wake-ups do not
        // stretch the wait beyond the deadline.
        const int ready = ::poll(&entry, 1, static_cast<int>(msUntil(deadline)));
        if (ready > 0) {
            return Wait::Ready;
        }
        if (ready == 0) {
            // poll may wake a little early; only a passed deadline counts.
            if (SteadyClock::now() >= deadline) {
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
        // A short read counts as failure too, so a half-filled value is never returned; only a
        // signal leads to another try.
        if (got >= 0 || errno != EINTR) {
            return std::nullopt;
        }
    }
}

// Ends both directions but leaves the descriptor open, so its number cannot be reused while
// another thread is still in a call on it. That thread's blocked receive wakes up; the socket
// still has to be closed.
void shutdownBoth(Raw socket) {
    ::shutdown(socket, SHUT_RDWR);
}

} // namespace tarnwick::platform
