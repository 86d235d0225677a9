// The simulated device's side of the sockets on Windows, over Winsock 2.
#include "ServerSockets.h"

#include <algorithm>

namespace tarnwick::platform {

namespace {

// Sockets kept back from clients: the listening socket, the wait's wake-up
// pair, and room to accept a connection only to close it.
constexpr std::size_t ReservedSockets = 16;
// Winsock 2 sets no limit of its own (iMaxSockets is 0 or a mere hint); this
// is as many as the Linux device serves under the usual limit of 1024.
constexpr std::size_t DefaultCapacity = 1008;

} // namespace

std::size_t socketCapacity() {
    const std::size_t maxSockets = startSockets().maxSockets;
    if (maxSockets > ReservedSockets) {
        return std::min<std::size_t>(maxSockets - ReservedSockets, DefaultCapacity);
    }
    return DefaultCapacity;
}

bool outOfResources(int code) {
    return code == WSAEMFILE || code == WSAENOBUFS;
}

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
           std::to_string(static_cast<unsigned>(code)) + ")";
}

std::string lookupErrorText(int status) {
    return errorText(status);
}

Raw openListening(const addrinfo& address) {
    const SOCKET socket =
        ::WSASocketW(address.ai_family, address.ai_socktype, address.ai_protocol, nullptr, 0,
                     WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (socket == INVALID_SOCKET) {
        return InvalidRaw;
    }
    // No other program may take the device's port while it listens
    // (Winsock's SO_REUSEADDR would let one).
    const BOOL on = TRUE;
    ::setsockopt(socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on),
                 sizeof on);
    u_long nonBlocking = 1;
    if (::ioctlsocket(socket, FIONBIO, &nonBlocking) != 0) {
        const int code = ::WSAGetLastError();
        ::closesocket(socket);
        ::WSASetLastError(code);
        return InvalidRaw;
    }
    return socket;
}

Raw acceptOne(Raw listener) {
    // A socket accepted from a non-blocking listener is non-blocking too.
    return ::accept(listener, nullptr, nullptr);
}

} // namespace tarnwick::platform
