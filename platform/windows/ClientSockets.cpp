// The device library's side of the sockets on Windows, over Winsock 2.

// Declares rand_s in stdlib.h, whichever header includes it first: the
// system's random source through the C runtime, so the DLL imports nothing
// more.
#define _CRT_RAND_S

#include "ClientSockets.h"

#include <cstdlib>

namespace tarnwick::platform {

namespace {

// A socket time-out on Windows is a DWORD of milliseconds, where 0 means
// "wait forever".
bool setTimeout(SOCKET socket, int option, std::chrono::milliseconds timeout) {
    const DWORD value = timeout.count() > 0 ? static_cast<DWORD>(timeout.count()) : 1;
    return ::setsockopt(socket, SOL_SOCKET, option, reinterpret_cast<const char*>(&value),
                        sizeof value) == 0;
}

bool setBlocking(SOCKET socket, bool blocking) {
    u_long nonBlocking = blocking ? 0 : 1;
    return ::ioctlsocket(socket, FIONBIO, &nonBlocking) == 0;
}

// Waits until `socket` can be read (or, with `forConnect`, until its connect
// has ended either way) or the deadline passes. select, not WSAPoll: WSAPoll
// on older Windows never reports a failed connect, so that would wait out
// the whole deadline against a refusing port.
Wait selectFor(SOCKET socket, bool forConnect, SteadyClock::time_point deadline) {
    for (;;) {
        fd_set ready;
        fd_set failed;
        FD_ZERO(&ready);
        FD_ZERO(&failed);
        FD_SET(socket, &ready);
        FD_SET(socket, &failed);
        const long left = static_cast<long>(msUntil(deadline));
        timeval timeout{left / 1000, left % 1000 * 1000};
        const int count = forConnect ? ::select(0, nullptr, &ready, &failed, &timeout)
                                     : ::select(0, &ready, nullptr, &failed, &timeout);
        if (count > 0) {
            return Wait::Ready;
        }
        if (count == SOCKET_ERROR) {
            return Wait::Failed;
        }
        // select may wake a little early; only a passed deadline counts.
        if (SteadyClock::now() >= deadline) {
            return Wait::TimedOut;
        }
    }
}

// WSAPoll, not select: it tells a reset from an orderly end even where recv
// does not (Wine answers recv after a reset with the end of the stream), so a
// reset in the middle of a reply is a reset here as well.
Wait pollForReset(SOCKET socket, SteadyClock::time_point deadline) {
    for (;;) {
        WSAPOLLFD entry{socket, POLLRDNORM, 0};
        const int ready = ::WSAPoll(&entry, 1, static_cast<INT>(msUntil(deadline)));
        if (ready == SOCKET_ERROR) {
            return Wait::Failed;
        }
        if (ready == 0) {
            // WSAPoll may wake a little early; only a passed deadline counts.
            if (SteadyClock::now() >= deadline) {
                return Wait::TimedOut;
            }
            continue;
        }
        // Bytes that came before the error are read first.
        if ((entry.revents & POLLRDNORM) == 0 && (entry.revents & (POLLERR | POLLNVAL)) != 0) {
            ::WSASetLastError(WSAECONNRESET);
            return Wait::Failed;
        }
        return Wait::Ready;
    }
}

} // namespace

void setLastError(ConnectFailure failure) {
    // One Winsock code per failure, as the system itself would report it.
    DWORD code = WSASYSCALLFAILURE;
    switch (failure) {
    case ConnectFailure::Malformed:
        code = WSAEINVAL;
        break;
    case ConnectFailure::UnknownName:
        code = WSAHOST_NOT_FOUND;
        break;
    case ConnectFailure::LookupUnavailable:
        code = WSATRY_AGAIN;
        break;
    case ConnectFailure::Refused:
        code = WSAECONNREFUSED;
        break;
    case ConnectFailure::TimedOut:
        code = WSAETIMEDOUT;
        break;
    case ConnectFailure::HostUnreachable:
        code = WSAEHOSTUNREACH;
        break;
    case ConnectFailure::NetworkUnreachable:
        code = WSAENETUNREACH;
        break;
    case ConnectFailure::Reset:
        code = WSAECONNRESET;
        break;
    case ConnectFailure::NotTheDevice:
        // Winsock has no "protocol error"; the peer does not speak ours.
        code = WSAEPROTONOSUPPORT;
        break;
    case ConnectFailure::ProcessOutOfFiles:
    case ConnectFailure::SystemOutOfFiles:
        // Windows counts sockets per system only.
        code = WSAEMFILE;
        break;
    case ConnectFailure::OutOfMemory:
        code = WSAENOBUFS;
        break;
    case ConnectFailure::Other:
        break;
    }
    ::SetLastError(code);
}

bool timedOut(int code) {
    // Winsock reports the expiry of a socket time-out with a code of its own.
    return code == WSAETIMEDOUT || wouldBlock(code);
}

bool connectPending(int code) {
    return code == WSAEWOULDBLOCK;
}

ConnectFailure failureOf(int code) {
    switch (code) {
    case WSAEINVAL:
    case WSAEADDRNOTAVAIL:
        // The address cannot be connected to as written: the unspecified
        // address, or a link-local IPv6 address without its zone.
        return ConnectFailure::Malformed;
    case WSAECONNREFUSED:
        return ConnectFailure::Refused;
    case WSAETIMEDOUT:
        return ConnectFailure::TimedOut;
    case WSAEHOSTUNREACH:
    case WSAEHOSTDOWN:
        return ConnectFailure::HostUnreachable;
    case WSAENETUNREACH:
    case WSAENETDOWN:
    case WSAEAFNOSUPPORT:
    case WSAEPFNOSUPPORT:
        return ConnectFailure::NetworkUnreachable;
    case WSAECONNRESET:
    case WSAECONNABORTED:
    case WSAENETRESET:
    case WSAESHUTDOWN:
        return ConnectFailure::Reset;
    case WSAEMFILE:
        return ConnectFailure::ProcessOutOfFiles;
    case WSAENOBUFS:
    case WSA_NOT_ENOUGH_MEMORY:
        return ConnectFailure::OutOfMemory;
    default:
        return ConnectFailure::Other;
    }
}

ConnectFailure lookupFailure(int status) {
    switch (status) {
    case WSAHOST_NOT_FOUND:
    case WSANO_DATA:
    case WSANO_RECOVERY:
        return ConnectFailure::UnknownName;
    case WSATRY_AGAIN:
        return ConnectFailure::LookupUnavailable;
    case WSA_NOT_ENOUGH_MEMORY:
    case WSAENOBUFS:
        return ConnectFailure::OutOfMemory;
    case WSAEMFILE:
        return ConnectFailure::ProcessOutOfFiles;
    case WSAEINVAL:
        return ConnectFailure::Malformed;
    default:
        return ConnectFailure::Other;
    }
}

Raw openStream(int family) {
    const SOCKET socket = ::WSASocketW(family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                       WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (socket == INVALID_SOCKET) {
        return InvalidRaw;
    }
    if (!setBlocking(socket, false)) {
        const int code = ::WSAGetLastError();
        ::closesocket(socket);
        ::WSASetLastError(code);
        return InvalidRaw;
    }
    // Winsock's IPv6 sockets take IPv6 only unless told otherwise; an
    // IPv4-mapped address ([::ffff:192.168.1.10]) reaches its IPv4 host, as on
    // Linux.
    if (family == AF_INET6) {
        const DWORD off = 0;
        ::setsockopt(socket, IPPROTO_IPV6, IPV6_V6ONLY, reinterpret_cast<const char*>(&off),
                     sizeof off);
    }
    return socket;
}

bool blockWithTimeOut(Raw socket, std::chrono::milliseconds timeout) {
    return setBlocking(socket, true) && setTimeout(socket, SO_RCVTIMEO, timeout) &&
           setTimeout(socket, SO_SNDTIMEO, timeout);
}

Wait waitFor(Raw socket, Await what, SteadyClock::time_point deadline) {
    switch (what) {
    case Await::Connected:
        return selectFor(socket, true, deadline);
    case Await::Readable:
        return selectFor(socket, false, deadline);
    case Await::ReadableOrReset:
        break;
    }
    return pollForReset(socket, deadline);
}

std::optional<std::uint32_t> randomNumber() {
    unsigned int value = 0;
    if (::rand_s(&value) != 0) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

void shutdownBoth(Raw socket) {
    ::shutdown(socket, SD_BOTH);
    // A receive blocked in another thread is not always woken by the shutdown
    // alone; cancelling the socket's pending operations is.
    ::CancelIoEx(reinterpret_cast<HANDLE>(socket), nullptr);
}

} // namespace tarnwick::platform
