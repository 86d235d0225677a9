// The library's socket layer: the only code that calls the system's socket
// API. Everything the system decides lives behind it: error numbers, name
// lookup, non-blocking connect, TCP_NODELAY, time-outs on a socket, and
// keeping a reset connection from raising SIGPIPE. Socket.cpp is written once
// for every system, over the few primitives of the platform's
// ClientSockets.h.
#pragma once

#include "ConnectFailure.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quorvix::net {

using Clock = std::chrono::steady_clock;

// Why opening a connection failed, in the library's terms. setLastError turns
// each into the system's own code, so the rest of the library never names one.
using Failure = tarnwick::platform::ConnectFailure;
using tarnwick::platform::setLastError;

// Thrown by the steps of opening a connection.
struct ConnectError {
    Failure failure;
};

// One address to connect to, opaque outside the socket layer. Room for the
// largest socket address of any family.
struct Endpoint {
    alignas(8) std::array<std::byte, 128> address{};
    std::uint32_t size = 0;
};

// Looks `name` up with the system's resolver. Blocks for as long as the
// resolver takes; NameLookup bounds the wait. Throws ConnectError.
std::vector<Endpoint> resolveName(const std::string& name, std::uint16_t port);

// The endpoint of a numeric address, with no lookup: a dotted IPv4 address, or
// an IPv6 address with an optional "%zone" (an interface name or index).
// Throws ConnectError: Malformed for a text that is no address, UnknownName
// for a zone that names no interface of this machine.
Endpoint numericEndpoint(const std::string& address, bool ipv6, std::uint16_t port);

// A number that no peer can foresee, from the system's random source. Throws
// ConnectError when the source fails.
std::uint32_t unpredictableNumber();

enum class Io {
    Done,     // every byte asked for
    Closed,   // the peer closed the stream; `size` bytes came before
    TimedOut, // the deadline or the socket's time-out passed
    Failed,   // the system reported an error, in `failure`
};

struct Transfer {
    Io status = Io::Done;
    std::size_t size = 0; // bytes moved
    Failure failure = Failure::Other;
};

// One TCP connection, owned: the destructor closes it.
class Socket {
public:
    Socket() = default;
    ~Socket();
    Socket(Socket&& other) noexcept;
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    // Opens a connection to `endpoint` before `deadline`, without Nagle's
    // delay (each request is one small segment that waits for its reply).
    // Throws ConnectError.
    static Socket connect(const Endpoint& endpoint, Clock::time_point deadline);

    // Reads exactly `data.size()` bytes before `deadline`. For the greeting,
    // while the socket does not block yet.
    Transfer readExactly(std::span<std::uint8_t> data, Clock::time_point deadline);

    // From now on every send and receive blocks, each for at most `timeout`:
    // set once per connection, so an exchange costs one send and one receive.
    // Throws ConnectError.
    void blockWithTimeOut(std::chrono::milliseconds timeout);

    // Sends all of `data`; usually one system call.
    Transfer sendAll(std::span<const std::uint8_t> data);

    // One receive of whatever has arrived, up to `buffer.size()` bytes,
    // waiting at most the time-out set above. Done with `size` > 0, or
    // Closed with `size` 0.
    Transfer receiveSome(std::span<std::uint8_t> buffer);

    // As receiveSome, but gives up at `deadline` when that comes first: for
    // the rest of a reply that arrives in pieces.
    Transfer receiveSomeBefore(std::span<std::uint8_t> buffer, Clock::time_point deadline);

    // Ends both directions at once, from any thread: a send or receive
    // blocked on the socket returns, and nothing more can be sent. The socket
    // itself stays open until destroyed, so its number is not reused while
    // another thread may still use it.
    void shutdown();

private:
    using Native = std::intptr_t;
    static constexpr Native Invalid = -1;

    explicit Socket(Native native)
        : native_(native) {}
    void close();

    Native native_ = Invalid;
};

} // namespace quorvix::net
