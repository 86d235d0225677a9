// The socket API's headers and types on Windows, Winsock 2.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>
// After winsock2.h: if_nametoindex and if_indextoname.
#include <iphlpapi.h>
#include <netioapi.h>

namespace tarnwick::platform {

using Raw = SOCKET;
inline constexpr Raw InvalidRaw = INVALID_SOCKET;
using Length = int;

inline int lastError() {
    return ::WSAGetLastError();
}

inline bool interrupted(int) {
    return false;
}

inline bool wouldBlock(int code) {
    return code == WSAEWOULDBLOCK;
}

} // namespace tarnwick::platform
