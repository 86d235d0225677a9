// A raw client of the wire protocol on loopback, so a test can do what the
// library never does: pipeline requests, stop reading, half-close, reset.
#pragma once

#include "QuorvixWire.h"

#include <chrono>
#include <cstdint>
#include <vector>

namespace tarnwick {

class RawClient {
public:
    // Connects to 127.0.0.1:`port`. `receiveBuffer`: the room the kernel
    // keeps for replies (0: its default). Throws std::runtime_error.
    explicit RawClient(std::uint16_t port, int receiveBuffer = 0);
    ~RawClient();
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    // Up to `size` bytes arriving before `timeout`; fewer if the device
    // closes or is silent.
    std::vector<std::uint8_t> receive(std::size_t size, std::chrono::milliseconds timeout);
    // The device's whole greeting arrived.
    bool greeted();
    // The device closed the connection without sending a byte.
    bool closedAtOnce();

    // Sends what the socket takes now without waiting; returns how much.
    std::size_t trySend(const std::vector<std::uint8_t>& bytes);
    // Sends, waiting for room; false if that fails.
    bool send(const quorvix::wire::RequestBytes& request);
    void halfClose();
    // Closes with a reset instead of an orderly end.
    void reset();

private:
    int fd_ = -1;
};

// A write request for `range` with `scale` and offset 0.
quorvix::wire::RequestBytes writeRequest(std::int32_t range, double scale);

} // namespace tarnwick
