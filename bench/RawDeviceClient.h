// The floor of the network figures: the least a client can do to talk to the
// device. A blocking loopback TCP socket with TCP_NODELAY that speaks the wire
// format directly: no handle table, no deadlines, no checks beyond the reply's
// own framing.
#pragma once

#include "QuorvixWire.h"

#include <cstdint>

namespace tarnwick::bench {

class RawDeviceClient {
public:
    // Connects to 127.0.0.1:`port` and reads the device's greeting.
    // Throws std::runtime_error when either fails.
    explicit RawDeviceClient(std::uint16_t port);
    ~RawDeviceClient();
    RawDeviceClient(const RawDeviceClient&) = delete;
    RawDeviceClient& operator=(const RawDeviceClient&) = delete;

    // Sends one 24-byte write request with one send() and waits for the
    // 8-byte reply. Returns the device's status; throws std::runtime_error
    // when the stream fails or the reply is not one.
    std::uint32_t roundTrip(const quorvix::wire::RequestBytes& request);

private:
    void receive(std::uint8_t* data, std::size_t size);

    int fd_ = -1;
};

} // namespace tarnwick::bench
