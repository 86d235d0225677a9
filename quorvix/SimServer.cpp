/*
 * Runs a simulated calibration device over TCP in a single thread. listen() opens the socket;
 * run() then loops, running due actions, parsing buffered input, sending what the sockets take,
 * and sleeping in ppoll until a descriptor or a timer needs it. Requests go from a client's input
 * into its queue of timed actions, and their replies go to output, or to held while printed lines
 * are still unwritten. The clients share one calibration table, which each successful request
 * overwrites. listen() must succeed before run(), which polls and accepts on the descriptor it
 * leaves.
 */
#include "SimServer.h"

#include "SimOutput.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quorvix::sim {

namespace {

// A client that sends requests without reading the replies is read from no
// more while this many answers wait to be sent, or the bytes below wait in
// the socket's stead; the kernel's buffers then push back on the client, and
// the device's memory for it stays bounded.
constexpr std::size_t MaxQueuedActions = 16;
// Tested before a request is taken, not when a reply is added, so answers already queued can carry
// the total a little past it.
constexpr std::size_t MaxUnsentBytes = 4096;
// Input taken from a client before its requests are handled: a few hundred
// requests, bounded however fast the client sends.
constexpr std::size_t InputRoom = 4096;
// How long to stop accepting when the process runs out of file descriptors.
constexpr auto AcceptPause = std::chrono::milliseconds(100);
// What --fault oversized-reply appends to a reply.
constexpr std::array<std::uint8_t, 4> ExtraBytes{0xee, 0xee, 0xee, 0xee};

// Fills the text from the last digit back, lowest four bits first, so leading zeros stay and the
// width is fixed. The bits of 1.0 give 3ff0000000000000.
std::string hex16(std::uint64_t bits) {
    std::string text(16, '0');
    for (int i = 15; i >= 0; --i) {
        text[static_cast<std::size_t>(i)] = "0123456789abcdef"[bits & 0xf];
        bits >>= 4;
    }
    return text;
}

// The longest 64-bit integer takes 20 characters, sign included, so 24 are enough and the error
// code of to_chars is not looked at.
template <typename Number> std::string decimal(Number value) {
    char digits[24];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
    return std::string(digits, end);
}

std::string writeLine(const wire::Request& request, std::uint32_t result) {
    return "range=" + decimal(request.range) +
           " scale=" + hex16(std::bit_cast<std::uint64_t>(request.scale)) +
           " offset=" + hex16(std::bit_cast<std::uint64_t>(request.offset)) +
           " result=" + decimal(result) + "\n";
}

std::string addressText(const sockaddr_storage& address, socklen_t length) {
    char host[NI_MAXHOST] = {};
    if (::getnameinfo(reinterpret_cast<const sockaddr*>(&address), length, host, sizeof host,
                      nullptr, 0, NI_NUMERICHOST) != 0) {
        std::strcpy(host, "?");
    }
    std::uint16_t port = 0;
    std::string text;
    if (address.ss_family == AF_INET6) {
        port = ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
        text = std::string("[") + host + "]";
    } else {
        port = ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
        text = host;
    }
    return text + ":" + decimal(port);
}

// Without this the kernel may hold a small reply back until the client acknowledges the one before
// it. Failure is ignored because only latency depends on it.
void setNoDelay(int fd) {
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

} // namespace

// Ranges start at scale 1 and offset 0, so one that was never written is reported by printStored()
// as an identity calibration.
SimServer::SimServer(SimOptions options, std::size_t maxClients)
    : options_(std::move(options))
    , maxClients_(maxClients) {
    for (auto& range : calibration_) {
        range.scale = 1.0;
        range.offset = 0.0;
    }
}

// Bytes still queued for clients are discarded here; nothing is flushed.
SimServer::~SimServer() {
    while (!clients_.empty()) {
        dropClient(clients_.size() - 1);
    }
    if (listenFd_ >= 0) {
        ::close(listenFd_);
    }
}

bool SimServer::listen() {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    const std::string service = decimal(options_.listenPort);
    addrinfo* addresses = nullptr;
    const int status =
        ::getaddrinfo(options_.listenHost.c_str(), service.c_str(), &hints, &addresses);
    if (status != 0) {
        printError("cannot resolve '" + options_.listenHost + "': " + ::gai_strerror(status));
        return false;
    }
    // Resolving can yield several addresses, and the first one that binds and listens is used. If
    // none does, the message gives the error of the last attempt only.
    int lastError = 0;
    for (const addrinfo* address = addresses; address != nullptr; address = address->ai_next) {
        const int fd =
            ::socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                     address->ai_protocol);
        if (fd < 0) {
            lastError = errno;
            continue;
        }
        // A restarted device can take its port back while old connections
        // linger in TIME_WAIT.
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        // The system's longest queue of connections not yet accepted, so that
        // many clients connecting at once are not held back by lost handshakes.
        if (::bind(fd, address->ai_addr, address->ai_addrlen) == 0 &&
            ::listen(fd, SOMAXCONN) == 0) {
            listenFd_ = fd;
            break;
        }
        // Saved before close(), which may overwrite errno.
        lastError = errno;
        ::close(fd);
    }
    ::freeaddrinfo(addresses);
    if (listenFd_ < 0) {
        printError("cannot listen on '" + options_.listenHost + "' port " +
                   decimal(options_.listenPort) + ": " + std::strerror(lastError));
        return false;
    }
    // Ask the socket for its address instead of printing the options: with port 0 the system picks
    // the port, and this line is how a script learns it.
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&bound), &length);
    printLine("listening on " + addressText(bound, length) + "\n");
    return true;
}

bool SimServer::run(const volatile std::sig_atomic_t& stop, const sigset_t& waitMask) {
    std::vector<pollfd> polled;
    while (stop == 0) {
        OutputStream& out = standardOutput();
        OutputStream& err = standardError();
        out.flush();
        err.flush();
        // Taken once, before any client is served: replies held since earlier passes belong to
        // lines that are out by now, even if a newer line has to wait later in this pass.
        const bool linesWritten = out.empty();
        auto now = Clock::now();
        // Backwards, because dropClient() shifts the clients behind the one it removes, and those
        // have been visited already.
        for (std::size_t i = clients_.size(); i-- > 0;) {
            Client& client = *clients_[i];
            // Held replies move over before new actions run, or a newer answer could overtake
            // them.
            if (linesWritten && !client.held.empty()) {
                client.output.insert(client.output.end(), client.held.begin(), client.held.end());
                client.held.clear();
            }
            // Running actions and flushing make room under the limits. handleInput() must then be
            // called even without new bytes, since requests it left in the buffer earlier would
            // not make the socket readable again.
            bool keep = runDueActions(client, now) && flush(client);
            if (keep) {
                handleInput(client);
                keep = flush(client);
            }
            if (keep && finished(client)) {
                // finished() found no whole request at the front, so these bytes are the start of
                // one that can no longer be completed.
                if (!client.input.empty()) {
                    printError("client closed in the middle of a request (" +
                               decimal(client.input.size()) + " of " + decimal(wire::RequestSize) +
                               " bytes)");
                }
                keep = false;
            }
            if (!keep) {
                dropClient(i);
            }
        }

        // Wake for the earliest action that can run: answers wait while
        // lines wait to be written, and the output's room wakes them.
        const bool answersWait = !out.empty();
        // Left empty, it makes ppoll wait without a time limit.
        std::optional<Clock::time_point> wake;
        polled.clear();
        const bool accepting = now >= acceptPausedUntil_;
        // While paused the listener keeps its slot but asks for nothing; a waiting connection
        // would otherwise end every wait at once.
        polled.push_back({listenFd_, static_cast<short>(accepting ? POLLIN : 0), 0});
        if (!accepting) {
            wake = acceptPausedUntil_;
        }
        // poll skips negative descriptors, so an idle stream still fills its slot and clients
        // start at index 3.
        polled.push_back({out.empty() ? -1 : out.pollFd(), POLLOUT, 0});
        polled.push_back({err.empty() ? -1 : err.pollFd(), POLLOUT, 0});
        constexpr std::size_t FirstClient = 3;
        for (const auto& client : clients_) {
            short events = 0;
            if (wantsInput(*client)) {
                events |= POLLIN;
            }
            if (!client->output.empty()) {
                events |= POLLOUT;
            }
            polled.push_back({client->fd, events, 0});
            // Only the front action sets the timer, because actions run in queue order: a close
            // due now still waits behind an answer due in 50 ms. An overdue answer that waits for
            // the output is left out, or the timeout would be zero and the loop would spin.
            if (!client->actions.empty() && !(answersWait && waitsForOutput(*client))) {
                const auto due = client->actions.front().due;
                wake = wake ? std::min(*wake, due) : due;
            }
        }
        timespec timeout{};
        const timespec* timeoutPointer = nullptr;
        if (wake) {
            // An overdue action gives zero, which polls without sleeping; ppoll rejects a negative
            // time. A wait of 1.25 s becomes tv_sec 1 and tv_nsec 250000000.
            const auto left = std::max(Clock::duration::zero(), *wake - Clock::now());
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
            timeout.tv_sec = static_cast<time_t>(seconds.count());
            timeout.tv_nsec = static_cast<long>(
                std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds).count());
            timeoutPointer = &timeout;
        }
        // The mask is swapped in atomically with the wait, so a stopping signal that came earlier
        // ends it at once with EINTR, and the loop condition then sees `stop`.
        const int ready = ::ppoll(polled.data(), polled.size(), timeoutPointer, &waitMask);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            printError(std::string("poll failed: ") + std::strerror(errno));
            return false;
        }

        // Clients first, by index into `polled`; new clients are appended
        // afterwards, so indices stay valid.
        for (std::size_t i = clients_.size(); i-- > 0;) {
            const short revents = polled[i + FirstClient].revents;
            Client& client = *clients_[i];
            bool keep = true;
            // POLLHUP and POLLERR are reported even when no events were asked for, so readFrom()
            // can be reached for a client that wantsInput() turned down.
            if (revents & (POLLIN | POLLHUP | POLLERR)) {
                keep = readFrom(client);
            }
            if (keep && (revents & POLLOUT)) {
                keep = flush(client);
            }
            if (!keep) {
                dropClient(i);
            }
        }
        if (polled[0].revents & POLLIN) {
            acceptClients();
        }
    }
    printStored();
    return true;
}

// Prints nothing unless options_.printStored is set, as the loop condition tests it too.
void SimServer::printStored() const {
    // What the device holds when it stops, so a run can be checked against
    // the last write of each range.
    for (std::size_t range = 0; options_.printStored && range < calibration_.size(); ++range) {
        const auto& stored = calibration_[range];
        printError("stored range=" + decimal(range) +
                   " scale=" + hex16(std::bit_cast<std::uint64_t>(stored.scale)) +
                   " offset=" + hex16(std::bit_cast<std::uint64_t>(stored.offset)));
    }
}

// Takes connections until accept4 fails, so one wakeup empties the whole queue.
void SimServer::acceptClients() {
    for (;;) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // Reported once per shortage: the flag is cleared by the next connection accepted,
                // not by the end of a pause.
                if (!outOfDescriptors_) {
                    printError(std::string("cannot accept: ") + std::strerror(errno) +
                               "; new connections wait until clients leave");
                    outOfDescriptors_ = true;
                }
                acceptPausedUntil_ = Clock::now() + AcceptPause;
            }
            // EAGAIN: all taken. Anything else (a client that reset before
            // being accepted): try again at the next readiness.
            return;
        }
        outOfDescriptors_ = false;
        // The connection is accepted and then closed, because one left in the queue would keep the
        // listener readable and the loop awake.
        if (clients_.size() >= maxClients_) {
            refuse(fd);
            continue;
        }
        refusing_ = false;
        setNoDelay(fd);
        auto client = std::make_unique<Client>();
        client->fd = fd;
        // Being first in the queue, the greeting goes out before any answer, however early the
        // client sends. It is delayed by delayMs just as answers are.
        if (options_.fault != Fault::NoGreeting) {
            Action action;
            action.kind = Action::Kind::Greet;
            action.due = Clock::now() + std::chrono::milliseconds(options_.delayMs);
            client->actions.push_back(action);
        }
        clients_.push_back(std::move(client));
    }
}

// The message appears once per full spell; acceptClients() clears the flag when a client finds
// room again.
void SimServer::refuse(int fd) {
    ::close(fd);
    if (!refusing_) {
        printError("serving " + decimal(clients_.size()) +
                   " clients, as many as the descriptor limit allows; closing new connections "
                   "until one leaves");
        refusing_ = true;
    }
}

bool SimServer::readFrom(Client& client) {
    std::array<std::uint8_t, InputRoom> buffer;
    // With 4000 bytes buffered there is room for 96. A full buffer still reads one byte, because
    // recv with length zero returns 0 and would look like the end of the stream.
    const std::size_t room =
        client.input.size() < InputRoom ? InputRoom - client.input.size() : std::size_t{1};
    const ssize_t n = ::recv(client.fd, buffer.data(), std::min(room, buffer.size()), 0);
    if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
            return true;
        }
        return false; // reset by the client: nothing to report
    }
    if (n == 0) {
        // A half-closed client still gets every answer it asked for; a hang-up
        // after that means it can take none.
        if (client.peerDone) {
            return false;
        }
        // From now on wantsInput() asks for no POLLIN, so another end of stream is seen only after
        // a hang-up or an error.
        client.peerDone = true;
        return true;
    }
    client.input.insert(client.input.end(), buffer.begin(), buffer.begin() + n);
    handleInput(client);
    return flush(client);
}

// The limits on actions and unsent bytes are the ones handleInput() stops at; keep the two in
// step.
bool SimServer::wantsInput(const Client& client) const {
    return !client.peerDone && !client.closing && client.input.size() < InputRoom &&
           client.actions.size() < MaxQueuedActions &&
           client.output.size() + client.held.size() < MaxUnsentBytes;
}

// Takes whole requests off the front while the limits allow and leaves the rest: of two and a half
// requests, two are queued and the half waits for more bytes. The buffer is erased once at the
// end, by the count in `used`, instead of once per request.
void SimServer::handleInput(Client& client) {
    std::size_t used = 0;
    while (!client.closing && client.actions.size() < MaxQueuedActions &&
           client.output.size() + client.held.size() < MaxUnsentBytes) {
        wire::Request request;
        const wire::Frame frame =
            wire::nextFrame(client.input.data() + used, client.input.size() - used, request);
        if (frame == wire::Frame::Request) {
            used += wire::RequestSize;
            handleRequest(client, request);
            continue;
        }
        if (frame == wire::Frame::Malformed) {
            // Requests before it are still answered; then the connection ends.
            printError("malformed request; closing the connection");
            closeAfterQueued(client);
        }
        break;
    }
    client.input.erase(client.input.begin(), client.input.begin() + static_cast<long>(used));
    // Nothing behind a queued close will be answered, so the remaining bytes are dropped.
    if (client.closing) {
        client.input.clear();
    }
}

// True once the client has ended its side and nothing is left to answer or send. An incomplete
// request does not keep the connection open.
bool SimServer::finished(const Client& client) const {
    if (!client.peerDone || !client.actions.empty() || !client.output.empty() ||
        !client.held.empty()) {
        return false;
    }
    // Whole requests still waiting for room are still to be answered.
    wire::Request request;
    return client.input.empty() || wire::nextFrame(client.input.data(), client.input.size(),
                                                   request) != wire::Frame::Request;
}

// The close is due at once but sits last in the queue, so earlier answers keep their delays and go
// first. Setting `closing` keeps anything from being queued behind it.
void SimServer::closeAfterQueued(Client& client) {
    Action action;
    action.kind = Action::Kind::Close;
    action.due = Clock::now();
    client.actions.push_back(action);
    client.closing = true;
}

void SimServer::handleRequest(Client& client, const wire::Request& request) {
    // With closeAfter 3, requests one to three are answered and the fourth queues the close. The
    // count rises when a request is queued, so a long delay lets no extra ones through.
    if (options_.closeAfter && client.accepted >= *options_.closeAfter) {
        // Close without answering this one.
        closeAfterQueued(client);
        return;
    }
    ++client.accepted;
    Action action;
    action.kind = Action::Kind::Answer;
    action.due = Clock::now() + std::chrono::milliseconds(options_.delayMs);
    action.request = request;
    client.actions.push_back(action);
}

// Returns false only when a close has run. Every other way out keeps the client, including
// stopping early at an action that must wait for the output.
bool SimServer::runDueActions(Client& client, Clock::time_point now) {
    while (!client.actions.empty() && client.actions.front().due <= now) {
        const Action& action = client.actions.front();
        // The action stays at the front and is tried again in a later pass.
        if (waitsForOutput(client) && !standardOutput().empty()) {
            return true;
        }
        switch (action.kind) {
        case Action::Kind::Close:
            // A last attempt; the result does not matter, since the connection ends either way.
            flush(client);
            return false;
        case Action::Kind::Greet: {
            const auto greeting =
                wire::encodeGreeting(options_.fault == Fault::BadVersion ? wire::ProtocolVersion + 1
                                                                         : wire::ProtocolVersion);
            client.output.insert(client.output.end(), greeting.begin(), greeting.end());
            break;
        }
        case Action::Kind::Answer:
            answer(client, action.request);
            break;
        }
        // Removed only now, because `action` refers to the queue's front element.
        client.actions.pop_front();
    }
    return true;
}

// The queue must not be empty: front() is read without a check.
bool SimServer::waitsForOutput(const Client& client) {
    // Nothing is answered before the lines already printed are written (the
    // reader may be holding the output back), and a connection is not closed
    // while answers wait for their lines.
    const Action& next = client.actions.front();
    return next.kind == Action::Kind::Answer ||
           (next.kind == Action::Kind::Close && !client.held.empty());
}

// Runs when the answer is due, not when the request arrives, so calibration changes and lines
// follow the order of the replies. The range check comes first because it guards both array
// lookups below. A refused request leaves the stored calibration as it was.
void SimServer::answer(Client& client, const wire::Request& request) {
    std::uint32_t result = wire::StatusOk;
    if (request.range < 0 || request.range >= wire::RangeCount) {
        result = wire::StatusNoSuchRange;
    } else if (const auto failure = options_.failures[static_cast<std::size_t>(request.range)]) {
        result = *failure;
    } else {
        calibration_[static_cast<std::size_t>(request.range)] = request;
    }
    // Printed before the reply is placed, since the choice below depends on whether this line is
    // still waiting.
    printLine(writeLine(request, result));

    auto reply = wire::encodeReply(result);
    if (options_.fault == Fault::GarbageReply) {
        // Flipping every bit guarantees a wrong first byte, whatever the result was: 0x01 becomes
        // 0xfe.
        reply[0] = static_cast<std::uint8_t>(~reply[0]);
    }
    // The reply leaves with its line: at once if the line is written, or when
    // the output has room for it again.
    auto& bytes = standardOutput().empty() ? client.output : client.held;
    bytes.insert(bytes.end(), reply.begin(), reply.end());
    if (options_.fault == Fault::OversizedReply) {
        bytes.insert(bytes.end(), ExtraBytes.begin(), ExtraBytes.end());
    }
}

// Returns true also when the socket is full: the rest stays in output, and run() asks for POLLOUT
// while any is left. False means the connection is lost and the caller must drop the client.
bool SimServer::flush(Client& client) {
    while (!client.output.empty()) {
        const ssize_t n =
            ::send(client.fd, client.output.data(), client.output.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
        client.output.erase(client.output.begin(), client.output.begin() + n);
    }
    return true;
}

// Destroys the client, so references to it are dead afterwards, and later clients move down one
// index.
void SimServer::dropClient(std::size_t index) {
    ::close(clients_[index]->fd);
    clients_.erase(clients_.begin() + static_cast<long>(index));
}

} // namespace quorvix::sim
