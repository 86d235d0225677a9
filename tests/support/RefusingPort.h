// A loopback port where a connection is refused: a socket bound to it but not
// listening. For as long as the object lives nobody else can take the port, so
// unlike a port that was bound and released, or one freed by stopping a device,
// it cannot start to answer halfway through a test.
#pragma once

#include <cstdint>
#include <string>

namespace tarnwick {

class RefusingPort {
public:
    // Throws std::runtime_error when no loopback port can be reserved.
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    std::uint16_t port() const { return port_; }
    // "127.0.0.1:<port>", as ConnectA takes it.
    std::string hostText() const { return "127.0.0.1:" + std::to_string(port_); }

private:
    std::uintptr_t socket_ = 0; // the system's socket, bound and not listening
    std::uint16_t port_ = 0;
};

} // namespace tarnwick
