// The simulated device's one wait: for its sockets, for room in its output,
// for a time, and for the request to stop, whichever comes first. A stop
// request (SIGINT or SIGTERM on Linux; Ctrl+C, Ctrl+Break or closing the
// console on Windows) always ends the wait, never slipping in just before it.
// posix/SimPoller.cpp waits in ppoll with the stopping signals unblocked only
// there; windows/SimPoller.cpp waits in WSAPoll with a loopback socket pair that
// a stop request or the output's writer thread wakes.
#pragma once

#include "SimSocket.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace quorvix::sim {

class OutputStream;

class SimPoller {
public:
    using Clock = std::chrono::steady_clock;

    // Takes over the stopping requests; one at a time per process.
    SimPoller();
    ~SimPoller();
    SimPoller(const SimPoller&) = delete;
    SimPoller& operator=(const SimPoller&) = delete;

    // False with a message on standard error when the wait cannot be set up.
    bool ready() const { return ready_; }
    bool stopRequested() const;

    // Starts a new set of things to wait for.
    void clear();
    // Returns the index of `socket` for readable() and writable().
    std::size_t add(SocketHandle socket, bool read, bool write);
    // Waits for `stream` to take more, while something waits in it.
    void addOutput(const OutputStream& stream);

    enum class Result { Ready, Interrupted, Failed };
    // Waits until something added is ready, `until` passes, or a stop is
    // requested. Failed leaves a message on standard error.
    Result wait(std::optional<Clock::time_point> until);

    // Readable also when the peer hung up or the socket failed, so that the
    // receive says which.
    bool readable(std::size_t index) const;
    bool writable(std::size_t index) const;

    // Ends the current or next wait early, from any thread.
    static void wake();

private:
    struct Entry {
        SocketHandle socket;
        short events;
        short revents;
    };
    std::vector<Entry> entries_;
    std::vector<int> outputs_; // descriptors to wait on for room (POSIX)
    bool ready_ = false;
};

} // namespace quorvix::sim
