// The socket layer on Windows, over Winsock 2: the twin of SocketPosix.cpp.
#include "Socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>
// After winsock2.h: if_nametoindex and if_indextoname.
#include <charconv>
#include <cstring>
#include <iphlpapi.h>
#include <mutex>
#include <netioapi.h>

namespace quorvix::net {

static_assert(sizeof(Endpoint::address) >= sizeof(sockaddr_storage));
static_assert(alignof(sockaddr_storage) <= 8);

namespace {

SOCKET socketOf(std::intptr_t native) {
    return static_cast<SOCKET>(native);
}

// Winsock must be started before its first call. Started once, on first use
// rather than when the library loads, since nothing may wait inside the
// loader; never stopped, because a connection may outlive any caller.
bool startWinsock() {
    static std::once_flag once;
    static bool started = false;
    std::call_once(once, [] {
        WSADATA data{};
        started = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    });
    return started;
}

void requireWinsock() {
    if (!startWinsock()) {
        throw ConnectError{Failure::Other};
    }
}

// Milliseconds left until `deadline`: 0 once it has passed.
long msUntil(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<long>(left) : 0;
}

enum class Wait { Ready, TimedOut, Failed };

// Waits until `socket` can be read (or, with `forConnect`, until its connect
// has ended either way) or the deadline passes. select, not WSAPoll: WSAPoll
// on older Windows never reports a failed connect, so that would wait out
// the whole deadline against a refusing port. WSAGetLastError holds the
// reason when the result is Failed.
Wait waitFor(SOCKET socket, bool forConnect, Clock::time_point deadline) {
    for (;;) {
        fd_set ready;
        fd_set failed;
        FD_ZERO(&ready);
        FD_ZERO(&failed);
        FD_SET(socket, &ready);
        FD_SET(socket, &failed);
        const long left = msUntil(deadline);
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
        if (Clock::now() >= deadline) {
            return Wait::TimedOut;
        }
    }
}

// What Winsock reports while opening a connection, in the library's terms.
Failure failureOf(int code) {
    switch (code) {
    case WSAEINVAL:
    case WSAEADDRNOTAVAIL:
        // The address cannot be connected to as written: the unspecified
        // address, or a link-local IPv6 address without its zone.
        return Failure::Malformed;
    case WSAECONNREFUSED:
        return Failure::Refused;
    case WSAETIMEDOUT:
        return Failure::TimedOut;
    case WSAEHOSTUNREACH:
    case WSAEHOSTDOWN:
        return Failure::HostUnreachable;
    case WSAENETUNREACH:
    case WSAENETDOWN:
    case WSAEAFNOSUPPORT:
    case WSAEPFNOSUPPORT:
        return Failure::NetworkUnreachable;
    case WSAECONNRESET:
    case WSAECONNABORTED:
    case WSAENETRESET:
    case WSAESHUTDOWN:
        return Failure::Reset;
    case WSAEMFILE:
        return Failure::ProcessOutOfFiles;
    case WSAENOBUFS:
    case WSA_NOT_ENOUGH_MEMORY:
        return Failure::OutOfMemory;
    default:
        return Failure::Other;
    }
}

Transfer failed(int code) {
    return {Io::Failed, 0, failureOf(code)};
}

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

void portText(std::uint16_t port, std::array<char, 8>& text) {
    std::to_chars(text.data(), text.data() + text.size() - 1, port);
}

// Winsock reports the "would block" of a non-blocking receive and the expiry
// of a socket time-out with codes of their own.
bool wouldBlock(int code) {
    return code == WSAEWOULDBLOCK;
}

} // namespace

void setLastError(Failure failure) {
    // One Winsock code per failure, as the system itself would report it.
    DWORD code = WSASYSCALLFAILURE;
    switch (failure) {
    case Failure::Malformed:
        code = WSAEINVAL;
        break;
    case Failure::UnknownName:
        code = WSAHOST_NOT_FOUND;
        break;
    case Failure::LookupUnavailable:
        code = WSATRY_AGAIN;
        break;
    case Failure::Refused:
        code = WSAECONNREFUSED;
        break;
    case Failure::TimedOut:
        code = WSAETIMEDOUT;
        break;
    case Failure::HostUnreachable:
        code = WSAEHOSTUNREACH;
        break;
    case Failure::NetworkUnreachable:
        code = WSAENETUNREACH;
        break;
    case Failure::Reset:
        code = WSAECONNRESET;
        break;
    case Failure::NotTheDevice:
        // Winsock has no "protocol error"; the peer does not speak ours.
        code = WSAEPROTONOSUPPORT;
        break;
    case Failure::ProcessOutOfFiles:
    case Failure::SystemOutOfFiles:
        // Windows counts sockets per system only.
        code = WSAEMFILE;
        break;
    case Failure::OutOfMemory:
        code = WSAENOBUFS;
        break;
    case Failure::Other:
        break;
    }
    ::SetLastError(code);
}

std::vector<Endpoint> resolveName(const std::string& name, std::uint16_t port) {
    requireWinsock();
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
        case WSAHOST_NOT_FOUND:
        case WSANO_DATA:
        case WSANO_RECOVERY:
            throw ConnectError{Failure::UnknownName};
        case WSATRY_AGAIN:
            throw ConnectError{Failure::LookupUnavailable};
        case WSA_NOT_ENOUGH_MEMORY:
        case WSAENOBUFS:
            throw ConnectError{Failure::OutOfMemory};
        case WSAEMFILE:
            throw ConnectError{Failure::ProcessOutOfFiles};
        case WSAEINVAL:
            throw ConnectError{Failure::Malformed};
        default:
            throw ConnectError{Failure::Other};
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
    requireWinsock();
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
        (IN6_IS_ADDR_V4MAPPED(&in6.sin6_addr) && in6.sin6_addr.s6_words[6] == 0 &&
         in6.sin6_addr.s6_words[7] == 0)) {
        throw ConnectError{Failure::Malformed};
    }
    if (percent != std::string::npos) {
        // The zone says which interface a link-local address lies behind: an
        // interface name of this machine's ("ethernet_32768"), or its index.
        const std::string zone = address.substr(percent + 1);
        unsigned long index = 0;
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
        ::closesocket(socketOf(native_));
        native_ = Invalid;
    }
}

Socket Socket::connect(const Endpoint& endpoint, Clock::time_point deadline) {
    requireWinsock();
    const auto* address = reinterpret_cast<const sockaddr*>(endpoint.address.data());
    // Not inherited by processes that the host program starts.
    const SOCKET raw = ::WSASocketW(address->sa_family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                    WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (raw == INVALID_SOCKET) {
        throw ConnectError{failureOf(::WSAGetLastError())};
    }
    Socket socket(static_cast<Native>(raw));
    auto fail = [](int code) { throw ConnectError{failureOf(code)}; };
    if (!setBlocking(raw, false)) {
        fail(::WSAGetLastError());
    }
    // Winsock's IPv6 sockets take IPv6 only unless told otherwise; an
    // IPv4-mapped address ([::ffff:192.168.1.10]) reaches its IPv4 host, as on
    // Linux.
    if (address->sa_family == AF_INET6) {
        const DWORD off = 0;
        ::setsockopt(raw, IPPROTO_IPV6, IPV6_V6ONLY, reinterpret_cast<const char*>(&off),
                     sizeof off);
    }
    if (::connect(raw, address, static_cast<int>(endpoint.size)) != 0) {
        if (::WSAGetLastError() != WSAEWOULDBLOCK) {
            fail(::WSAGetLastError());
        }
        const Wait wait = waitFor(raw, true, deadline);
        if (wait == Wait::TimedOut) {
            fail(WSAETIMEDOUT);
        }
        if (wait == Wait::Failed) {
            fail(::WSAGetLastError());
        }
        int error = 0;
        int length = sizeof error;
        if (::getsockopt(raw, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) !=
            0) {
            fail(::WSAGetLastError());
        }
        if (error != 0) {
            fail(error);
        }
    }
    // Without this, delayed acknowledgement holds every round trip back.
    const BOOL on = TRUE;
    if (::setsockopt(raw, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on),
                     sizeof on) != 0) {
        fail(::WSAGetLastError());
    }
    return socket;
}

Transfer Socket::readExactly(std::span<std::uint8_t> data, Clock::time_point deadline) {
    const SOCKET raw = socketOf(native_);
    std::size_t got = 0;
    while (got < data.size()) {
        const int n = ::recv(raw, reinterpret_cast<char*>(data.data() + got),
                             static_cast<int>(data.size() - got), 0);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
            continue;
        }
        if (n == 0) {
            return {Io::Closed, got};
        }
        const int code = ::WSAGetLastError();
        if (!wouldBlock(code)) {
            return failed(code);
        }
        const Wait wait = waitFor(raw, false, deadline);
        if (wait == Wait::TimedOut) {
            return {Io::TimedOut, got};
        }
        if (wait == Wait::Failed) {
            return failed(::WSAGetLastError());
        }
    }
    return {Io::Done, got};
}

void Socket::blockWithTimeOut(std::chrono::milliseconds timeout) {
    const SOCKET raw = socketOf(native_);
    if (!setBlocking(raw, true) || !setTimeout(raw, SO_RCVTIMEO, timeout) ||
        !setTimeout(raw, SO_SNDTIMEO, timeout)) {
        throw ConnectError{failureOf(::WSAGetLastError())};
    }
}

Transfer Socket::sendAll(std::span<const std::uint8_t> data) {
    const SOCKET raw = socketOf(native_);
    std::size_t sent = 0;
    while (sent < data.size()) {
        const int n = ::send(raw, reinterpret_cast<const char*>(data.data() + sent),
                             static_cast<int>(data.size() - sent), 0);
        if (n >= 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        const int code = ::WSAGetLastError();
        if (code == WSAETIMEDOUT || wouldBlock(code)) {
            return {Io::TimedOut, sent};
        }
        return failed(code);
    }
    return {Io::Done, sent};
}

Transfer Socket::receiveSome(std::span<std::uint8_t> buffer) {
    const int n = ::recv(socketOf(native_), reinterpret_cast<char*>(buffer.data()),
                         static_cast<int>(buffer.size()), 0);
    if (n > 0) {
        return {Io::Done, static_cast<std::size_t>(n)};
    }
    if (n == 0) {
        return {Io::Closed, 0};
    }
    const int code = ::WSAGetLastError();
    if (code == WSAETIMEDOUT || wouldBlock(code)) {
        return {Io::TimedOut, 0};
    }
    return failed(code);
}

Transfer Socket::receiveSomeBefore(std::span<std::uint8_t> buffer, Clock::time_point deadline) {
    // WSAPoll, not select: it tells a reset from an orderly end even where
    // recv does not (Wine answers recv after a reset with the end of the
    // stream), so a reset in the middle of a reply is a reset here as well.
    const SOCKET raw = socketOf(native_);
    for (;;) {
        WSAPOLLFD entry{raw, POLLRDNORM, 0};
        const int ready = ::WSAPoll(&entry, 1, static_cast<INT>(msUntil(deadline)));
        if (ready == SOCKET_ERROR) {
            return failed(::WSAGetLastError());
        }
        if (ready == 0) {
            // WSAPoll may wake a little early; only a passed deadline counts.
            if (Clock::now() >= deadline) {
                return {Io::TimedOut, 0};
            }
            continue;
        }
        // Bytes that came before the error are read first.
        if ((entry.revents & POLLRDNORM) == 0 && (entry.revents & (POLLERR | POLLNVAL)) != 0) {
            return failed(WSAECONNRESET);
        }
        return receiveSome(buffer);
    }
}

void Socket::shutdown() {
    if (native_ != Invalid) {
        const SOCKET raw = socketOf(native_);
        ::shutdown(raw, SD_BOTH);
        // A receive blocked in another thread is not always woken by the
        // shutdown alone; cancelling the socket's pending operations is.
        ::CancelIoEx(reinterpret_cast<HANDLE>(raw), nullptr);
    }
}

} // namespace quorvix::net
