/*
 * Reserves a loopback port through Winsock, which has to be started before the first socket call,
 * by binding a socket without listening on it.
 */
#include "RefusingPort.h"
#include "Sockets.h"

#include <stdexcept>
#include <winsock2.h>

namespace tarnwick {

RefusingPort::RefusingPort() {
    if (tarnwick::platform::startSockets().status != 0) {
        throw std::runtime_error("WSAStartup failed");
    }
    const SOCKET bound = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // sin_port stays 0, so bind picks a free port and getsockname reports which.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    if (bound == INVALID_SOCKET ||
        bind(bound, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        getsockname(bound, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // The destructor does not run after a throw here, so the socket is closed first.
        if (bound != INVALID_SOCKET) {
            closesocket(bound);
        }
        throw std::runtime_error("cannot reserve a loopback port");
    }
    fd_ = bound;
    port_ = ntohs(address.sin_port);
}

RefusingPort::~RefusingPort() {
    closesocket(static_cast<SOCKET>(fd_));
}

} // namespace tarnwick
