// The tests' own sockets on 127.0.0.1: a port that refuses, a device the test
// plays. Opening and accepting differ between the systems (one file each in
// posix/ and windows/); binding to a free port does not (LoopbackSocket.cpp).
#pragma once

#include "Sockets.h"

#include <cstdint>

namespace tarnwick {

// A blocking TCP socket of IPv4; on Linux not inherited by the devices that
// other fixtures start. InvalidRaw when there is none. Throws
// std::runtime_error when the socket API cannot be started.
platform::Raw openTestSocket();

// One connection waiting on `listener`, as a blocking socket that no device
// started later inherits (Linux); InvalidRaw when there is none.
platform::Raw acceptTestConnection(platform::Raw listener);

// A socket of openTestSocket() bound to a free loopback port, and that port.
// InvalidRaw when none can be bound; nothing is left open then.
platform::Raw bindLoopbackPort(std::uint16_t& port);

} // namespace tarnwick
