/*
 * Opens IPv4 TCP sockets, starting Winsock first, and accepts connections; a failed socket or
 * accept hands the caller INVALID_SOCKET.
 */
#include "LoopbackSocket.h"

#include <stdexcept>

namespace tarnwick {

platform::Raw openTestSocket() {
    if (platform::startSockets().status != 0) {
        throw std::runtime_error("WSAStartup failed");
    }
    return ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
}

platform::Raw acceptTestConnection(platform::Raw listener) {
    return ::accept(listener, nullptr, nullptr);
}

} // namespace tarnwick
