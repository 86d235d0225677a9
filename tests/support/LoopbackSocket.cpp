/*
 * Binds with the port left at 0, so that the system picks a free one, then asks getsockname which
 * it was. The port argument is written only on success, and a failed step closes the socket.
 */
#include "LoopbackSocket.h"

namespace tarnwick {

platform::Raw bindLoopbackPort(std::uint16_t& port) {
    const platform::Raw socket = openTestSocket();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    platform::Length length = sizeof address;
    if (socket == platform::InvalidRaw ||
        ::bind(socket, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (socket != platform::InvalidRaw) {
            platform::close(socket);
        }
        return platform::InvalidRaw;
    }
    port = ntohs(address.sin_port);
    return socket;
}

} // namespace tarnwick
