// The simulated device's sockets, the part that reads the same on every
// system: the listener, its address, accepting and moving bytes. What the
// systems do differently sits behind the platform's ServerSockets.h.
#include "SimSocket.h"

#include "ServerSockets.h"
#include "SimOutput.h"

namespace quorvix::sim {

namespace platform = tarnwick::platform;

namespace {

platform::Raw rawOf(SocketHandle socket) {
    return static_cast<platform::Raw>(socket);
}

// Makes one receive or send, `move`, again while a signal interrupts it: the
// bytes moved, or WouldBlock or Failed.
template <typename Move> long uninterrupted(Move move) {
    for (;;) {
        const long n = move();
        if (n >= 0) {
            return n;
        }
        if (const int code = platform::lastError(); !platform::interrupted(code)) {
            return platform::wouldBlock(code) ? WouldBlock : Failed;
        }
    }
}

} // namespace

bool startSockets() {
    const int status = platform::startSockets().status;
    if (status != 0) {
        printError("cannot start Winsock: " + platform::errorText(status));
        return false;
    }
    return true;
}

std::size_t clientCapacity() {
    return platform::socketCapacity();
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
        printError("cannot resolve '" + host + "': " + platform::lookupErrorText(status));
        return InvalidSocket;
    }
    platform::Raw listener = platform::InvalidRaw;
    int lastError = 0;
    for (const addrinfo* address = addresses; address != nullptr; address = address->ai_next) {
        const platform::Raw socket = platform::openListening(*address);
        if (socket == platform::InvalidRaw) {
            lastError = platform::lastError();
            continue;
        }
        // The system's longest queue of connections not yet accepted, so that
        // many clients connecting at once are not held back by lost handshakes.
        if (::bind(socket, address->ai_addr, static_cast<platform::Length>(address->ai_addrlen)) ==
                0 &&
            ::listen(socket, SOMAXCONN) == 0) {
            listener = socket;
            break;
        }
        lastError = platform::lastError();
        platform::close(socket);
    }
    ::freeaddrinfo(addresses);
    if (listener == platform::InvalidRaw) {
        printError("cannot listen on '" + host + "' port " + decimal(port) + ": " +
                   platform::errorText(lastError));
        return InvalidSocket;
    }
    return static_cast<SocketHandle>(listener);
}

std::string boundAddress(SocketHandle listener) {
    sockaddr_storage address{};
    platform::Length length = sizeof address;
    ::getsockname(rawOf(listener), reinterpret_cast<sockaddr*>(&address), &length);
    char host[NI_MAXHOST] = {};
    if (::getnameinfo(reinterpret_cast<const sockaddr*>(&address), length, host, sizeof host,
                      nullptr, 0, NI_NUMERICHOST) != 0) {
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
    const platform::Raw socket = platform::acceptOne(rawOf(listener));
    if (socket == platform::InvalidRaw) {
        const int code = platform::lastError();
        if (platform::outOfResources(code)) {
            result.status = AcceptStatus::OutOfResources;
            result.error = platform::errorText(code);
        }
        // Nothing left to accept, or a client that reset before being
        // accepted: try again at the next readiness.
        return result;
    }
    const int on = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    result.status = AcceptStatus::Accepted;
    result.socket = static_cast<SocketHandle>(socket);
    return result;
}

long receiveSome(SocketHandle socket, std::uint8_t* data, std::size_t size) {
    return uninterrupted([&] { return platform::receive(rawOf(socket), data, size); });
}

long sendSome(SocketHandle socket, const std::uint8_t* data, std::size_t size) {
    return uninterrupted([&] { return platform::send(rawOf(socket), data, size); });
}

void closeSocket(SocketHandle socket) {
    platform::close(rawOf(socket));
}

} // namespace quorvix::sim
