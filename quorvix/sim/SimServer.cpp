#include "SimServer.h"

#include "SimOutput.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <optional>

namespace quorvix::sim {

namespace {

// A client that sends requests without reading the replies is read from no
// more while this many answers wait to be sent, or the bytes below wait in
// the socket's stead; the kernel's buffers then push back on the client, and
// the device's memory for it stays bounded.
constexpr std::size_t MaxQueuedActions = 16;
constexpr std::size_t MaxUnsentBytes = 4096;
// Input taken from a client before its requests are handled: a few hundred
// requests, bounded however fast the client sends.
constexpr std::size_t InputRoom = 4096;
// How long to stop accepting when the process runs out of file descriptors.
constexpr auto AcceptPause = std::chrono::milliseconds(100);
// What --fault oversized-reply appends to a reply.
constexpr std::array<std::uint8_t, 4> ExtraBytes{0xee, 0xee, 0xee, 0xee};
// How long after the first answer --fault late-duplicate sends it again, at
// the least: long enough to come apart from the answers around it. With
// --delay-ms it comes halfway to the next answer, so that a slower machine
// given a longer delay keeps the three apart.
constexpr auto DuplicateDelay = std::chrono::milliseconds(20);
// What --fault reply-with-greeting and reply-after-greeting send unasked: the
// answer that a client numbering its requests from 1 would take for its first.
constexpr wire::Reply UnaskedReply{1, wire::StatusOk};
// How long after the greeting --fault reply-after-greeting sends it: a client
// that writes at once has sent its first request by then.
constexpr auto UnaskedReplyDelay = std::chrono::milliseconds(20);

std::string hex16(std::uint64_t bits) {
    std::string text(16, '0');
    for (int i = 15; i >= 0; --i) {
        text[static_cast<std::size_t>(i)] = "0123456789abcdef"[bits & 0xf];
        bits >>= 4;
    }
    return text;
}

// A value as its bits, which say exactly what arrived, and with --decimal also
// the shortest decimal that reads back as those bits: what the technician typed
// when it was in range of a double.
std::string valueText(double value, bool withDecimal) {
    std::string text = hex16(std::bit_cast<std::uint64_t>(value));
    if (withDecimal) {
        // The longest shortest form: "-2.2250738585072014e-308".
        char digits[32];
        const auto end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
        text += " (" + std::string(digits, end) + ")";
    }
    return text;
}

std::string writeLine(const wire::Request& request, std::uint32_t result, bool withDecimal) {
    return "range=" + decimal(request.range) + " scale=" + valueText(request.scale, withDecimal) +
           " offset=" + valueText(request.offset, withDecimal) + " result=" + decimal(result) +
           "\n";
}

} // namespace

SimServer::SimServer(SimOptions options, std::size_t maxClients)
    : options_(std::move(options))
    , maxClients_(maxClients) {
    for (auto& range : calibration_) {
        range.scale = 1.0;
        range.offset = 0.0;
    }
}

SimServer::~SimServer() {
    while (!clients_.empty()) {
        dropClient(clients_.size() - 1);
    }
    if (listener_ != InvalidSocket) {
        closeSocket(listener_);
    }
}

bool SimServer::listen() {
    listener_ = openListener(options_.listenHost, options_.listenPort);
    if (listener_ == InvalidSocket) {
        return false;
    }
    printLine("listening on " + boundAddress(listener_) + "\n");
    return true;
}

bool SimServer::run(SimPoller& poller) {
    while (!poller.stopRequested()) {
        OutputStream& out = standardOutput();
        OutputStream& err = standardError();
        out.flush();
        err.flush();
        const bool linesWritten = out.empty();
        auto now = Clock::now();
        for (std::size_t i = clients_.size(); i-- > 0;) {
            Client& client = *clients_[i];
            if (linesWritten && !client.held.empty()) {
                client.output.insert(client.output.end(), client.held.begin(), client.held.end());
                client.held.clear();
            }
            bool keep = runDueActions(client, now) && flush(client);
            if (keep) {
                handleInput(client);
                keep = flush(client);
            }
            if (keep && finished(client)) {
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
        std::optional<Clock::time_point> wake;
        poller.clear();
        const bool accepting = now >= acceptPausedUntil_;
        const std::size_t listening = poller.add(listener_, accepting, false);
        if (!accepting) {
            wake = acceptPausedUntil_;
        }
        poller.addOutput(out);
        poller.addOutput(err);
        // Clients follow in order, so client i is entry FirstClient + i.
        const std::size_t FirstClient = listening + 1;
        for (const auto& client : clients_) {
            if (!client->actions.empty() && !(answersWait && waitsForOutput(*client))) {
                const auto due = client->actions.front().due;
                wake = wake ? std::min(*wake, due) : due;
            }
            poller.add(client->socket, wantsInput(*client), !client->output.empty());
        }
        const SimPoller::Result waited = poller.wait(wake);
        if (waited == SimPoller::Result::Interrupted) {
            continue;
        }
        if (waited == SimPoller::Result::Failed) {
            return false;
        }

        // Clients first, by their entry in the wait; new clients are appended
        // afterwards, so indices stay valid.
        for (std::size_t i = clients_.size(); i-- > 0;) {
            Client& client = *clients_[i];
            bool keep = true;
            if (poller.readable(FirstClient + i)) {
                keep = readFrom(client);
            }
            if (keep && poller.writable(FirstClient + i)) {
                keep = flush(client);
            }
            if (!keep) {
                dropClient(i);
            }
        }
        if (poller.readable(listening)) {
            acceptClients();
        }
    }
    printStored();
    return true;
}

void SimServer::printStored() const {
    // What the device holds when it stops, so a run can be checked against
    // the last write of each range.
    for (std::size_t range = 0; options_.printStored && range < calibration_.size(); ++range) {
        const auto& stored = calibration_[range];
        printError("stored range=" + decimal(range) +
                   " scale=" + valueText(stored.scale, options_.decimal) +
                   " offset=" + valueText(stored.offset, options_.decimal));
    }
}

void SimServer::acceptClients() {
    for (;;) {
        const Accepted accepted = acceptClient(listener_);
        if (accepted.status == AcceptStatus::OutOfResources) {
            if (!outOfDescriptors_) {
                printError("cannot accept: " + accepted.error +
                           "; new connections wait until clients leave");
                outOfDescriptors_ = true;
            }
            acceptPausedUntil_ = Clock::now() + AcceptPause;
        }
        if (accepted.status != AcceptStatus::Accepted) {
            return;
        }
        const SocketHandle socket = accepted.socket;
        outOfDescriptors_ = false;
        if (clients_.size() >= maxClients_) {
            refuse(socket);
            continue;
        }
        refusing_ = false;
        auto client = std::make_unique<Client>();
        client->socket = socket;
        if (options_.fault != Fault::NoGreeting) {
            Action action;
            action.kind = Action::Kind::Greet;
            action.due = Clock::now() + std::chrono::milliseconds(options_.delayMs);
            client->actions.push_back(action);
            // Queued ahead of every answer, so the first one waits behind it.
            if (options_.fault == Fault::ReplyAfterGreeting) {
                sendExtraAt(*client, wire::encodeReply(UnaskedReply),
                            action.due + UnaskedReplyDelay);
            }
        }
        clients_.push_back(std::move(client));
    }
}

void SimServer::refuse(SocketHandle socket) {
    closeSocket(socket);
    if (!refusing_) {
        printError("serving " + decimal(clients_.size()) +
                   " clients, as many as the descriptor limit allows; closing new connections "
                   "until one leaves");
        refusing_ = true;
    }
}

bool SimServer::readFrom(Client& client) {
    std::array<std::uint8_t, InputRoom> buffer;
    const std::size_t room =
        client.input.size() < InputRoom ? InputRoom - client.input.size() : std::size_t{1};
    const long n = receiveSome(client.socket, buffer.data(), std::min(room, buffer.size()));
    if (n == WouldBlock) {
        return true;
    }
    if (n < 0) {
        return false; // reset by the client: nothing to report
    }
    if (n == 0) {
        // A half-closed client still gets every answer it asked for; a hang-up
        // after that means it can take none.
        if (client.peerDone) {
            return false;
        }
        client.peerDone = true;
        return true;
    }
    client.input.insert(client.input.end(), buffer.begin(), buffer.begin() + n);
    handleInput(client);
    return flush(client);
}

bool SimServer::wantsInput(const Client& client) const {
    return !client.peerDone && !client.closing && client.input.size() < InputRoom &&
           client.actions.size() < MaxQueuedActions &&
           client.output.size() + client.held.size() < MaxUnsentBytes;
}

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
    if (client.closing) {
        client.input.clear();
    }
}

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

void SimServer::closeAfterQueued(Client& client) {
    Action action;
    action.kind = Action::Kind::Close;
    action.due = Clock::now();
    client.actions.push_back(action);
    client.closing = true;
}

void SimServer::handleRequest(Client& client, const wire::Request& request) {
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

bool SimServer::runDueActions(Client& client, Clock::time_point now) {
    while (!client.actions.empty() && client.actions.front().due <= now) {
        if (waitsForOutput(client) && !standardOutput().empty()) {
            return true;
        }
        // Taken off first: an answer may queue another action.
        const Action action = client.actions.front();
        client.actions.pop_front();
        switch (action.kind) {
        case Action::Kind::Close:
            flush(client);
            return false;
        case Action::Kind::Greet: {
            const auto greeting =
                wire::encodeGreeting(options_.fault == Fault::BadVersion ? wire::ProtocolVersion + 1
                                                                         : wire::ProtocolVersion);
            client.output.insert(client.output.end(), greeting.begin(), greeting.end());
            if (options_.fault == Fault::ReplyWithGreeting) {
                // In the same send, so it waits right behind the greeting.
                const auto unasked = wire::encodeReply(UnaskedReply);
                client.output.insert(client.output.end(), unasked.begin(), unasked.end());
            }
            break;
        }
        case Action::Kind::Answer:
            answer(client, action.request);
            break;
        case Action::Kind::Extra:
            client.output.insert(client.output.end(), action.reply.begin(), action.reply.end());
            break;
        }
    }
    return true;
}

bool SimServer::waitsForOutput(const Client& client) {
    // Nothing is answered before the lines already printed are written (the
    // reader may be holding the output back), and a connection is not closed
    // while answers wait for their lines.
    const Action& next = client.actions.front();
    return next.kind == Action::Kind::Answer || next.kind == Action::Kind::Extra ||
           (next.kind == Action::Kind::Close && !client.held.empty());
}

void SimServer::answer(Client& client, const wire::Request& request) {
    std::uint32_t result = wire::StatusOk;
    if (request.range < 0 || request.range >= wire::RangeCount) {
        result = wire::StatusNoSuchRange;
    } else if (const auto failure = options_.failures[static_cast<std::size_t>(request.range)]) {
        result = *failure;
    } else {
        calibration_[static_cast<std::size_t>(request.range)] = request;
    }
    printLine(writeLine(request, result, options_.decimal));

    auto reply = wire::encodeReply({request.number, result});
    if (options_.fault == Fault::GarbageReply) {
        reply[0] = static_cast<std::uint8_t>(~reply[0]);
    }
    if (options_.fault == Fault::LateDuplicate && !client.repeated) {
        client.repeated = true;
        const auto halfway = std::chrono::milliseconds(options_.delayMs / 2);
        sendExtraAt(client, reply, Clock::now() + std::max(DuplicateDelay, halfway));
    }
    // The reply leaves with its line: at once if the line is written, or when
    // the output has room for it again.
    auto& bytes = standardOutput().empty() ? client.output : client.held;
    bytes.insert(bytes.end(), reply.begin(), reply.end());
    if (options_.fault == Fault::OversizedReply) {
        bytes.insert(bytes.end(), ExtraBytes.begin(), ExtraBytes.end());
    }
}

void SimServer::sendExtraAt(Client& client, const wire::ReplyBytes& reply, Clock::time_point due) {
    Action action;
    action.kind = Action::Kind::Extra;
    action.due = due;
    action.reply = reply;
    // Answers due before it still go first; those due after wait behind it.
    const auto later = std::find_if(client.actions.begin(), client.actions.end(),
                                    [&](const Action& queued) { return queued.due > action.due; });
    client.actions.insert(later, action);
}

bool SimServer::flush(Client& client) {
    while (!client.output.empty()) {
        const long n = sendSome(client.socket, client.output.data(), client.output.size());
        if (n < 0) {
            return n == WouldBlock;
        }
        client.output.erase(client.output.begin(), client.output.begin() + n);
    }
    return true;
}

void SimServer::dropClient(std::size_t index) {
    closeSocket(clients_[index]->socket);
    clients_.erase(clients_.begin() + static_cast<long>(index));
}

} // namespace quorvix::sim
