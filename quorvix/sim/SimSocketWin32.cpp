/*
 * Implements the simulator's socket layer on Winsock. startSockets must succeed before the other
 * calls, and it records the limit that clientCapacity later reads. openListener resolves the host
 * and yields a non-blocking listener, acceptClient takes connections from it, and receiveSome and
 * sendSome move bytes on those. Expected conditions come back as statuses, while start-up and
 * listening failures are printed here. The caller owns each socket it is handed and ends it with
 * closeSocket.
 */
#include "SimOutput.h"
#include "SimSocket.h"

#include <algorithm>
#include <charconv>
#include <winsock2.h>
#include <ws2tcpip.h>

namespace quorvix::sim {

namespace {

// Sockets kept back from clients: the listening socket, the wait's wake-up
// pair, and room to accept a connection only to close it.
constexpr std::size_t ReservedSockets = 16;
// Winsock 2 sets no limit of its own (iMaxSockets is 0 or a mere hint); this
// is as many as the Linux device serves under the usual limit of 1024.
constexpr std::size_t DefaultCapacity = 1008;

// SocketHandle is as wide as SOCKET, and both mark "no socket" with all bits set, so the cast
// loses nothing in either direction.
SOCKET native(SocketHandle socket) {
    return static_cast<SOCKET>(socket);
}

// The largest 32-bit value has 10 digits, so 12 characters suffice. to_chars writes no terminator,
// hence the explicit end.
std::string decimal(unsigned value) {
    char digits[12];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
    return std::string(digits, end);
}

// The system's text usually ends in a full stop and a line break; these are trimmed so that the
// code can follow on the same line, as in "Access is denied (5)". An unknown code gives length 0
// and becomes "Winsock error (N)".
std::string errorText(int code) {
    char text[256] = {};
    const DWORD length =
        ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                         static_cast<DWORD>(code), 0, text, sizeof text, nullptr);
    std::string message(text, length);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.')) {
        message.pop_back();
    }
    return (message.empty() ? "Winsock error" : message) + " (" +
           decimal(static_cast<unsigned>(code)) + ")";
}

// Stays 0 until startSockets has run, which clientCapacity treats as no limit given.
unsigned short maxSockets = 0;

} // namespace

bool startSockets() {
    WSADATA data{};
    const int status = ::WSAStartup(MAKEWORD(2, 2), &data);
    // WSAStartup returns its error directly; WSAGetLastError cannot be relied on before Winsock
    // has started.
    if (status != 0) {
        printError("cannot start Winsock: " + errorText(status));
        return false;
    }
    maxSockets = data.iMaxSockets;
    return true;
}

std::size_t clientCapacity() {
    // The comparison also keeps the unsigned subtraction from wrapping: 100 gives 84, while 16 or
    // less falls through to 1008. Large values are capped at 1008.
    if (maxSockets > ReservedSockets) {
        return std::min<std::size_t>(maxSockets - ReservedSockets, DefaultCapacity);
    }
    return DefaultCapacity;
}

// Tries the resolved addresses in order and keeps the first that binds and listens. If none does,
// the message carries the error of the last attempt.
SocketHandle openListener(const std::string& host, std::uint16_t port) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    const std::string service = decimal(port);
    addrinfo* addresses = nullptr;
    const int status = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &addresses);
    if (status != 0) {
        // On Windows getaddrinfo returns Winsock error codes, so errorText can word them.
        printError("cannot resolve '" + host + "': " + errorText(status));
        return InvalidSocket;
    }
    SOCKET listener = INVALID_SOCKET;
    int lastError = 0;
    for (const addrinfo* address = addresses; address != nullptr; address = address->ai_next) {
        const SOCKET socket =
            ::WSASocketW(address->ai_family, address->ai_socktype, address->ai_protocol, nullptr, 0,
                         WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
        if (socket == INVALID_SOCKET) {
            lastError = ::WSAGetLastError();
            continue;
        }
        // No other program may take the device's port while it listens
        // (Winsock's SO_REUSEADDR would let one).
        const BOOL on = TRUE;
        ::setsockopt(socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on),
                     sizeof on);
        // Set before listening, because acceptClient relies on accepted sockets inheriting this
        // mode.
        u_long nonBlocking = 1;
        if (::ioctlsocket(socket, FIONBIO, &nonBlocking) == 0 &&
            ::bind(socket, address->ai_addr, static_cast<int>(address->ai_addrlen)) == 0 &&
            ::listen(socket, SOMAXCONN) == 0) {
            listener = socket;
            break;
        }
        // Read before closesocket, which may replace the thread's last error.
        lastError = ::WSAGetLastError();
        ::closesocket(socket);
    }
    ::freeaddrinfo(addresses);
    if (listener == INVALID_SOCKET) {
        printError("cannot listen on '" + host + "' port " + decimal(port) + ": " +
                   errorText(lastError));
        return InvalidSocket;
    }
    return static_cast<SocketHandle>(listener);
}

std::string boundAddress(SocketHandle listener) {
    sockaddr_storage address{};
    // In: the room available. Out: the size of the actual address, which getnameinfo needs below.
    int length = sizeof address;
    ::getsockname(native(listener), reinterpret_cast<sockaddr*>(&address), &length);
    char host[NI_MAXHOST] = {};
    if (::getnameinfo(reinterpret_cast<const sockaddr*>(&address), length, host, sizeof host,
                      nullptr, 0, NI_NUMERICHOST) != 0) {
        // Without a printable host the port is still worth showing, as in "?:5000".
        host[0] = '?';
        host[1] = '\0';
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
    // A socket accepted from a non-blocking listener is non-blocking too.
    const SOCKET socket = ::accept(native(listener), nullptr, nullptr);
    if (socket == INVALID_SOCKET) {
        const int code = ::WSAGetLastError();
        // Any other error leaves the default NoneWaiting, so the caller simply waits for the next
        // readiness.
        if (code == WSAEMFILE || code == WSAENOBUFS) {
            result.status = AcceptStatus::OutOfResources;
            result.error = errorText(code);
        }
        return result;
    }
    const BOOL on = TRUE;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    result.status = AcceptStatus::Accepted;
    result.socket = static_cast<SocketHandle>(socket);
    return result;
}

// Winsock takes an int length, so one call asks for at most 1 << 30 bytes. A result of 0 is passed
// on as the peer's orderly close.
long receiveSome(SocketHandle socket, std::uint8_t* data, std::size_t size) {
    const int n = ::recv(native(socket), reinterpret_cast<char*>(data),
                         static_cast<int>(std::min<std::size_t>(size, 1 << 30)), 0);
    if (n != SOCKET_ERROR) {
        return n;
    }
    return ::WSAGetLastError() == WSAEWOULDBLOCK ? WouldBlock : Failed;
}

// May take fewer bytes than offered; the caller keeps the rest and offers it again once the socket
// is writable.
long sendSome(SocketHandle socket, const std::uint8_t* data, std::size_t size) {
    const int n = ::send(native(socket), reinterpret_cast<const char*>(data),
                         static_cast<int>(std::min<std::size_t>(size, 1 << 30)), 0);
    if (n != SOCKET_ERROR) {
        return n;
    }
    return ::WSAGetLastError() == WSAEWOULDBLOCK ? WouldBlock : Failed;
}

void closeSocket(SocketHandle socket) {
    ::closesocket(native(socket));
}

} // namespace quorvix::sim
