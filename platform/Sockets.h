// The system's socket API as every program meets it: its headers and socket
// type (SocketTypes.h of the system's folder), the last error and what all
// read in it alike, starting the API, and the moves of bytes that the library,
// the simulated device and the tests' devices share. Each program's own
// primitives (ClientSockets.h, ServerSockets.h) build on these.
#pragma once

#include "SocketTypes.h"

#include <cstddef>
#include <cstdint>

namespace tarnwick::platform {

// What is in SocketTypes.h, for each system:
// Raw, InvalidRaw:   a socket of the system, and none.
// Length:            the length of an address or a socket option.
// lastError():       the calling thread's last error of the socket API.
// interrupted(code): a call that a signal interrupted, to be made again at
//                    once (never on Windows).
// wouldBlock(code):  a call on a non-blocking socket that would have had to
//                    wait.

struct SocketStart {
    int status = 0;                // 0 once the socket API can be used, else its error code
    unsigned short maxSockets = 0; // the system's hint, 0 for none
};

// Makes the socket API usable before a program's first socket call: on
// Windows, Winsock is started once per program, on first use, and never
// stopped, because a connection may outlive any caller. Nothing to do on
// Linux.
const SocketStart& startSockets();

// One receive or send of up to `size` bytes: the bytes moved, 0 for the end of
// the stream (receive), or -1 with the reason as the last error. A send to a
// reset connection fails; it never raises SIGPIPE in the program.
long receive(Raw socket, std::uint8_t* data, std::size_t size);
long send(Raw socket, const std::uint8_t* data, std::size_t size);

void close(Raw socket);

} // namespace tarnwick::platform
