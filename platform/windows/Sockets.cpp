#include "Sockets.h"

#include <algorithm>

namespace tarnwick::platform {

namespace {

// Neither a receive nor a send takes more than an int can count; a larger
// request moves this much and says so, as a short transfer, for every caller.
constexpr std::size_t MaxTransfer = 1 << 30;

} // namespace

const SocketStart& startSockets() {
    // Started on first use rather than when a library loads, since nothing
    // may wait inside the loader.
    static const SocketStart start = [] {
        WSADATA data{};
        const int status = ::WSAStartup(MAKEWORD(2, 2), &data);
        return SocketStart{status, status == 0 ? data.iMaxSockets : static_cast<unsigned short>(0)};
    }();
    return start;
}

long receive(Raw socket, std::uint8_t* data, std::size_t size) {
    return ::recv(socket, reinterpret_cast<char*>(data),
                  static_cast<int>(std::min(size, MaxTransfer)), 0);
}

long send(Raw socket, const std::uint8_t* data, std::size_t size) {
    return ::send(socket, reinterpret_cast<const char*>(data),
                  static_cast<int>(std::min(size, MaxTransfer)), 0);
}

void close(Raw socket) {
    ::closesocket(socket);
}

} // namespace tarnwick::platform
