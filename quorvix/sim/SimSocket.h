// The simulated device's socket layer: the only code of the simulator that
// calls the system's socket API, so that SimServer reads the same on every
// system. SimSocket.cpp is written once for every system, over the few
// primitives of the platform's ServerSockets.h. Every socket it hands out is non-blocking.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quorvix::sim {

// A socket of the system: a descriptor on Linux, a SOCKET on Windows.
using SocketHandle = std::uintptr_t;
inline constexpr SocketHandle InvalidSocket = ~SocketHandle{0};

// Makes the socket API usable (Winsock must be started once); false with a
// message on standard error when it cannot be.
bool startSockets();

// How many clients the system lets the device serve at once.
std::size_t clientCapacity();

// A non-blocking socket listening on `host`:`port`, or InvalidSocket with a
// message on standard error.
SocketHandle openListener(const std::string& host, std::uint16_t port);

// "HOST:PORT" (an IPv6 host in brackets) that `listener` is bound to.
std::string boundAddress(SocketHandle listener);

enum class AcceptStatus {
    Accepted,
    NoneWaiting,    // nothing left to accept, or a client that left first
    OutOfResources, // no descriptor or memory for one more: wait a moment
};

struct Accepted {
    AcceptStatus status = AcceptStatus::NoneWaiting;
    SocketHandle socket = InvalidSocket;
    std::string error; // for OutOfResources
};

// Accepts one connection, non-blocking and without Nagle's delay (each reply
// is one small segment that a client waits for).
Accepted acceptClient(SocketHandle listener);

// Positive: bytes moved. 0: the peer closed (receive only). WouldBlock: try at
// the next readiness. Failed: the connection is gone.
inline constexpr long WouldBlock = -1;
inline constexpr long Failed = -2;
long receiveSome(SocketHandle socket, std::uint8_t* data, std::size_t size);
long sendSome(SocketHandle socket, const std::uint8_t* data, std::size_t size);

void closeSocket(SocketHandle socket);

} // namespace quorvix::sim
