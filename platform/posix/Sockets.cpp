#include "Sockets.h"

#include <unistd.h>

namespace tarnwick::platform {

namespace {

// Neither send nor receive may raise SIGPIPE inside the program when the peer
// resets the connection; the error comes back as EPIPE instead.
#if defined(MSG_NOSIGNAL)
constexpr int NoSignal = MSG_NOSIGNAL;
#else
constexpr int NoSignal = 0; // systems without it use SO_NOSIGPIPE, set on each socket
#endif

} // namespace

const SocketStart& startSockets() {
    static const SocketStart start;
    return start;
}

long receive(Raw socket, std::uint8_t* data, std::size_t size) {
    return ::recv(socket, data, size, 0);
}

long send(Raw socket, const std::uint8_t* data, std::size_t size) {
    return ::send(socket, data, size, NoSignal);
}

void close(Raw socket) {
    ::close(socket);
}

} // namespace tarnwick::platform
