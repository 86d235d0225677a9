// Opening a connection to the device: the host text, a name lookup bounded by
// the connect deadline, a TCP connection to each address in turn, and the
// device's greeting.
#pragma once

#include "Socket.h"

#include <chrono>

namespace quorvix {

struct ConnectTimeouts {
    // From the call to an open TCP connection, name lookup included.
    std::chrono::milliseconds connect;
    // From the open connection to the complete greeting.
    std::chrono::milliseconds greeting;
    // Armed on the greeted socket for every later send and receive.
    std::chrono::milliseconds reply;
};

// A greeted connection to the device that `host` names (see ConnectA for the
// forms it takes). Throws net::ConnectError.
net::Socket connectDevice(const char* host, const ConnectTimeouts& timeouts);

} // namespace quorvix
