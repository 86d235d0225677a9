// The system's side of the simulated device's sockets: the few things that
// Linux and Winsock do differently, beside those that the library shares
// (SocketSystem.h). SimSocket.cpp writes everything else once, over these;
// SimSocketPosix.cpp defines them for Linux and SimSocketWin32.cpp for
// Windows. Only the socket layer includes this header.
#pragma once

#include "SimSocket.h"
#include "SocketSystem.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace quorvix::sim::native {

using sockets::InvalidRaw;
using sockets::Length;
using sockets::Raw;

// No descriptor or memory for one more connection: worth a pause.
bool outOfResources(int code);

// The system's words for `code`, and for a failed lookup's `status`.
std::string errorText(int code);
std::string lookupErrorText(int status);

// A non-blocking socket for `address`, not inherited by processes started
// later, set up to listen as the device does. InvalidRaw, with the reason as
// the last error, when there is none.
Raw openListening(const addrinfo& address);

// Accepts one waiting connection as a non-blocking socket, or InvalidRaw with
// the reason as the last error.
Raw acceptOne(Raw listener);

// One receive or send of up to `size` bytes: the bytes moved, 0 for the end of
// the stream (receive), or -1 with the reason as the last error. A send to a
// reset connection fails; it never raises SIGPIPE.
long receive(Raw socket, std::uint8_t* data, std::size_t size);
long send(Raw socket, const std::uint8_t* data, std::size_t size);

void close(Raw socket);

} // namespace quorvix::sim::native
