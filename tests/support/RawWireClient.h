// A client that speaks the device's wire format by hand over a blocking
// loopback TCP socket with TCP_NODELAY: no handle table, no deadlines of its
// own, no checks beyond the framing. Tests use it to do what no library would
// (pipeline requests, stop reading, half-close, reset); the benchmarks use it
// as the floor of the network figures, the least a client can do to talk to
// the device.
#pragma once

#include "QuorvixWire.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tarnwick {

class RawWireClient {
public:
    // Long enough for any answer of a simulated device on loopback; a read that
    // waits longer has hung, and gives up instead of hanging the test.
    static constexpr std::chrono::milliseconds DefaultReceiveLimit{5000};
    // For the benchmarks' floor: reads wait as long as it takes, with no
    // socket option set beyond what a client needs.
    static constexpr std::chrono::milliseconds NoReceiveLimit{0};

    // Connects to 127.0.0.1:`port`; reads wait at most `receiveLimit` each.
    // `receiveBufferBytes`: the room the kernel keeps for replies (0: its
    // default). Throws std::runtime_error when the connection cannot be made.
    explicit RawWireClient(std::uint16_t port,
                           std::chrono::milliseconds receiveLimit = DefaultReceiveLimit,
                           int receiveBufferBytes = 0);
    ~RawWireClient();
    RawWireClient(const RawWireClient&) = delete;
    RawWireClient& operator=(const RawWireClient&) = delete;

    // Sends all of `bytes`; false when the device ended the connection first.
    bool trySend(std::span<const std::uint8_t> bytes);
    // Sends all of `bytes`; throws std::runtime_error when that fails.
    void send(std::span<const std::uint8_t> bytes);
    // Sends what the socket takes now, without waiting for room; returns how
    // many bytes that was.
    std::size_t sendNow(std::span<const std::uint8_t> bytes);

    // Up to `size` bytes; fewer when the device closes or goes quiet.
    std::vector<std::uint8_t> read(std::size_t size);
    // Up to `size` bytes that arrive within `timeout` in all; fewer when the
    // device closes or the time is up.
    std::vector<std::uint8_t> read(std::size_t size, std::chrono::milliseconds timeout);
    // True when a whole greeting of this protocol version arrives.
    bool readGreeting();
    // The next reply, or nothing if none came whole and valid.
    std::optional<quorvix::wire::Reply> readReply();

    // Sends one write request and waits for its reply. Returns the device's
    // status; throws std::runtime_error when the stream fails, or the reply is
    // not one or names another request.
    std::uint32_t roundTrip(const quorvix::wire::RequestBytes& request);

    // True when the device has ended the connection: a read finds the end of
    // the stream, or a reset when the device closed with bytes unread.
    bool closedByDevice();
    // Ends the sending side; replies can still come.
    void halfClose();
    // Closes with a reset instead of an orderly end.
    void reset();
    void close();

private:
    // Reads until `size` bytes have come, the stream ends, fails or goes quiet;
    // returns how many came.
    std::size_t receive(std::uint8_t* data, std::size_t size);

    int fd_ = -1;
};

} // namespace tarnwick
