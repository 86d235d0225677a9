// The device library's side of the system's sockets: the few things that
// Linux and Winsock do differently while connecting, waiting and timing out,
// beside those that every program shares (Sockets.h). The library's socket
// layer writes everything else once, over these.
#pragma once

#include "ConnectFailure.h"
#include "Sockets.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace tarnwick::platform {

using SteadyClock = std::chrono::steady_clock;

// A send or receive that waited out the socket's time-out (or, on a
// non-blocking socket, would have had to wait).
bool timedOut(int code);
// A non-blocking connect that goes on after the call.
bool connectPending(int code);

// What the system reports while opening a connection, in the library's terms.
ConnectFailure failureOf(int code);
// What a failed name lookup reports (getaddrinfo's result), in the same terms.
ConnectFailure lookupFailure(int status);

// A new TCP socket of `family`: non-blocking, and not inherited by processes
// that the host program starts. InvalidRaw, with the reason as the last error,
// when there is none.
Raw openStream(int family);

// From now on every send and receive on `socket` blocks, each for at most
// `timeout`. False, with the reason as the last error, when it cannot be set.
bool blockWithTimeOut(Raw socket, std::chrono::milliseconds timeout);

enum class Await {
    Connected,       // a connect has ended, either way
    Readable,        // bytes, the end of the stream or an error can be read
    ReadableOrReset, // as Readable, but a reset ends the wait as a failure
                     // even where a receive would give the end of the stream
};

enum class Wait { Ready, TimedOut, Failed };

// Waits until `socket` is ready as `what` says or `deadline` passes. Failed
// leaves the reason as the last error.
Wait waitFor(Raw socket, Await what, SteadyClock::time_point deadline);

// Milliseconds left until `deadline`, rounded up: 0 once it has passed.
inline std::int64_t msUntil(SteadyClock::time_point deadline) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
    return left > 0 ? static_cast<std::int64_t>(left) : 0;
}

// A number from the system's random source, which no peer can foresee; none
// when the source fails.
std::optional<std::uint32_t> randomNumber();

// Ends both directions at once, waking a send or receive blocked on `socket`
// in another thread.
void shutdownBoth(Raw socket);

} // namespace tarnwick::platform
