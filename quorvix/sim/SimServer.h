// The simulated device's server: one thread, one poll loop, any number of
// clients at once. Delays are timers in the loop, never sleeps, and output
// never blocks, so a slow answer to one client, or a reader who stops reading
// the device's output, holds up no other client and no signal.
//
// A write request is answered in one step, when its time comes: the value is
// stored (unless the device fails that range), its line is printed, and the
// reply is queued. The reply leaves only once its line has been written, so
// no client ever sees an answer that the output does not show, and the last
// line of each range is always what the device holds.
#pragma once

#include "QuorvixWire.h"
#include "SimOptions.h"
#include "SimPoller.h"
#include "SimSocket.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace quorvix::sim {

class SimServer {
public:
    // `maxClients`: how many connections to serve at once; further ones are
    // closed as soon as they are accepted.
    SimServer(SimOptions options, std::size_t maxClients);
    ~SimServer();
    SimServer(const SimServer&) = delete;
    SimServer& operator=(const SimServer&) = delete;

    // Binds and listens; prints "listening on HOST:PORT". Returns false, with
    // a message on standard error, when that fails.
    bool listen();

    // Serves clients until `poller` is asked to stop; returns false, with a
    // message on standard error, if waiting fails.
    bool run(SimPoller& poller);

private:
    using Clock = std::chrono::steady_clock;

    // Something to do for a client at a given time, in order.
    struct Action {
        // Extra sends a reply with no line of its own: an answer already
        // given, once more (--fault late-duplicate), or one that nothing
        // asked for (--fault reply-after-greeting).
        enum class Kind { Greet, Answer, Extra, Close };
        Kind kind = Kind::Answer;
        Clock::time_point due;
        wire::Request request;    // for Answer
        wire::ReplyBytes reply{}; // for Extra
    };

    struct Client {
        SocketHandle socket = InvalidSocket;
        std::vector<std::uint8_t> input;  // received and not yet handled
        std::vector<std::uint8_t> output; // answered; the socket has not taken it yet
        std::vector<std::uint8_t> held;   // answered; waits for its lines to be written
        std::deque<Action> actions;
        std::uint32_t accepted = 0; // write requests accepted for an answer
        bool closing = false;       // a close is queued; handle nothing more
        bool peerDone = false;      // the client has sent its last byte
        bool repeated = false;      // its first answer is to go once more
    };

    void acceptClients();
    void refuse(SocketHandle socket);
    // Returns false when the client is to be dropped.
    bool readFrom(Client& client);
    void handleInput(Client& client);
    bool wantsInput(const Client& client) const;
    bool finished(const Client& client) const;
    void handleRequest(Client& client, const wire::Request& request);
    // Ends the connection once the actions queued so far have run.
    void closeAfterQueued(Client& client);
    bool runDueActions(Client& client, Clock::time_point now);
    // Whether the client's next action must wait while the output is not
    // fully written.
    static bool waitsForOutput(const Client& client);
    void answer(Client& client, const wire::Request& request);
    // Queues `reply` to go at `due`, among the client's actions by time.
    static void sendExtraAt(Client& client, const wire::ReplyBytes& reply, Clock::time_point due);
    bool flush(Client& client);
    void dropClient(std::size_t index);
    void printStored() const;

    SimOptions options_;
    std::size_t maxClients_;
    SocketHandle listener_ = InvalidSocket;
    // Out of file descriptors: stop accepting for a moment instead of spinning.
    Clock::time_point acceptPausedUntil_{};
    // Set while connections are being refused, so that one line, not one per
    // connection, says so.
    bool refusing_ = false;
    bool outOfDescriptors_ = false;
    std::vector<std::unique_ptr<Client>> clients_;
    // The device's calibration, scale and offset of each range.
    std::array<wire::Request, wire::RangeCount> calibration_{};
};

} // namespace quorvix::sim
