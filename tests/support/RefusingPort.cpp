/*
 * Keeps one bound socket from constructor to destructor; as listen is not called on it, the system
 * refuses connections to that port.
 */
#include "RefusingPort.h"

#include "LoopbackSocket.h"

#include <stdexcept>

namespace tarnwick {

RefusingPort::RefusingPort() {
    const platform::Raw bound = bindLoopbackPort(port_);
    if (bound == platform::InvalidRaw) {
        throw std::runtime_error("cannot reserve a loopback port");
    }
    socket_ = static_cast<std::uintptr_t>(bound);
}

RefusingPort::~RefusingPort() {
    platform::close(static_cast<platform::Raw>(socket_));
}

} // namespace tarnwick
