// The system's side of the socket layer: the few things that Linux and Winsock
// do differently, beside those that the simulated device shares
// (SocketSystem.h). Socket.cpp writes everything else once, over these;
// SocketPosix.cpp defines them for Linux and SocketWin32.cpp for Windows. Only
// the socket layer includes this header.
#pragma once

#include "Socket.h"
#include "SocketSystem.h"

#ifdef _WIN32
// After winsock2.h: if_nametoindex and if_indextoname.
#include <iphlpapi.h>
#include <netioapi.h>
#else
#include <arpa/inet.h>
#include <net/if.h>
#endif

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace quorvix::net::native {

using sockets::InvalidRaw;
using sockets::Length;
using sockets::Raw;

// Makes the socket API usable before its first call (Winsock must be started);
// throws ConnectError when it cannot be.
void requireSockets();

// A send or receive that waited out the socket's time-out (or, on a
// non-blocking socket, would have had to wait).
bool timedOut(int code);
// A non-blocking connect that goes on after the call.
bool connectPending(int code);

// What the system reports while opening a connection, in the library's terms.
Failure failureOf(int code);
// What a failed name lookup reports (getaddrinfo's result), in the same terms.
Failure lookupFailure(int status);

// A new TCP socket of `family`: non-blocking, and not inherited by processes
// that the host program starts. InvalidRaw, with the reason as the last error,
// when there is none.
Raw openStream(int family);

// From now on every send and receive on `socket` blocks, each for at most
// `timeout`. False, with the reason as the last error, when it cannot be set.
bool blockWithTimeOut(Raw socket, std::chrono::milliseconds timeout);

// One receive or send of up to `size` bytes: the bytes moved, 0 for the end of
// the stream (receive), or -1 with the reason as the last error. A send to a
// reset connection fails; it never raises SIGPIPE in the host program.
long receive(Raw socket, std::uint8_t* data, std::size_t size);
long send(Raw socket, const std::uint8_t* data, std::size_t size);

enum class Await {
    Connected,       // a connect has ended, either way
    Readable,        // bytes, the end of the stream or an error can be read
    ReadableOrReset, // as Readable, but a reset ends the wait as a failure
                     // even where a receive would give the end of the stream
};

enum class Wait { Ready, TimedOut, Failed };

// Waits until `socket` is ready as `what` says or `deadline` passes. Failed
// leaves the reason as the last error.
Wait waitFor(Raw socket, Await what, Clock::time_point deadline);

// Milliseconds left until `deadline`, rounded up: 0 once it has passed.
inline std::int64_t msUntil(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<std::int64_t>(left) : 0;
}

// A number from the system's random source, which no peer can foresee; none
// when the source fails.
std::optional<std::uint32_t> randomNumber();

// Ends both directions at once, waking a send or receive blocked on `socket`
// in another thread.
void shutdownBoth(Raw socket);
void close(Raw socket);

} // namespace quorvix::net::native
