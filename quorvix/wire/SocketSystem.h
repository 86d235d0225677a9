// The system's socket API as the socket layers of both programs (the library
// and the simulated device) meet it: its headers, its socket type, the last
// error and what both read in it alike, and on Windows Winsock's start-up.
// Each program's own primitives build on these.
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <cerrno>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace quorvix::sockets {

// lastError():      the calling thread's last error of the socket API.
// interrupted(code): a call that a signal interrupted, to be made again at
//                    once (never on Windows).
// wouldBlock(code): a call on a non-blocking socket that would have had to
//                   wait.
#ifdef _WIN32

using Raw = SOCKET;
inline constexpr Raw InvalidRaw = INVALID_SOCKET;
using Length = int; // of an address or a socket option

inline int lastError() {
    return ::WSAGetLastError();
}

inline bool interrupted(int) {
    return false;
}

inline bool wouldBlock(int code) {
    return code == WSAEWOULDBLOCK;
}

struct WinsockStart {
    int status = 0; // WSAStartup's result: 0 once started
    unsigned short maxSockets = 0;
};

// Winsock must be started before a program's first socket call: started once
// per program, on first use, and never stopped, because a connection may
// outlive any caller.
inline const WinsockStart& startWinsock() {
    static const WinsockStart start = [] {
        WSADATA data{};
        const int status = ::WSAStartup(MAKEWORD(2, 2), &data);
        return WinsockStart{status,
                            status == 0 ? data.iMaxSockets : static_cast<unsigned short>(0)};
    }();
    return start;
}

#else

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

#endif

} // namespace quorvix::sockets
