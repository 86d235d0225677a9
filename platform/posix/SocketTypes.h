// The socket API's headers and types on POSIX systems (Linux).
#pragma once

#include <arpa/inet.h>
#include <cerrno>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace tarnwick::platform {

using Raw = int;
inline constexpr Raw InvalidRaw = -1;
using Length = socklen_t;

inline int lastError() {
    return errno;
}

inline bool interrupted(int code) {
    return code == EINTR;
}

inline bool wouldBlock(int code) {
    return code == EAGAIN || code == EWOULDBLOCK;
}

} // namespace tarnwick::platform
