// The simulated device's server: one thread, one poll loop, any number of
// clients at once. Delays are timers in the loop, never sleeps, so a slow
// answer to one client holds up no other.
#pragma once

#include "QuorvixWire.h"
#include "SimOptions.h"

#include <array>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace quorvix::sim {

class SimServer {
public:
    explicit SimServer(SimOptions options);
    ~SimServer();
    SimServer(const SimServer&) = delete;
    SimServer& operator=(const SimServer&) = delete;

    // Binds and listens; prints "listening on HOST:PORT". Returns false, with
    // a message on standard error, when that fails.
    bool listen();

    // Serves clients until `stop` becomes nonzero; returns false, with a
    // message on standard error, if waiting fails. `waitMask` is the signal
    // mask to wait with: the stopping signals must be blocked outside the
    // wait and unblocked in it, so that none is lost between checks.
    bool run(const volatile std::sig_atomic_t& stop, const sigset_t& waitMask);

private:
    using Clock = std::chrono::steady_clock;

    // Something to do for a client at a given time, in order: send bytes (and
    // print the line of the write request they answer, if any), or close.
    struct Action {
        Clock::time_point due;
        bool close = false;
        std::vector<std::uint8_t> bytes;
        std::string line;
    };

    struct Client {
        int fd = -1;
        std::vector<std::uint8_t> input;  // an incomplete request
        std::vector<std::uint8_t> output; // bytes the socket did not take yet
        std::deque<Action> actions;
        std::uint32_t answered = 0; // write requests accepted for an answer
        bool closing = false;       // a close is queued; read nothing more
    };

    void acceptClients();
    // Returns false when the client is to be dropped.
    bool readFrom(Client& client);
    void handleRequest(Client& client, const wire::Request& request);
    // Ends the connection once the actions queued so far have run; reads
    // nothing more from it meanwhile.
    void closeAfterQueued(Client& client);
    bool runDueActions(Client& client, Clock::time_point now);
    bool flush(Client& client);
    void dropClient(std::size_t index);

    SimOptions options_;
    int listenFd_ = -1;
    // Out of file descriptors: stop accepting for a moment instead of spinning.
    Clock::time_point acceptPausedUntil_{};
    std::vector<std::unique_ptr<Client>> clients_;
    // The device's calibration, scale and offset of each range.
    std::array<wire::Request, 8> calibration_{};
};

} // namespace quorvix::sim
