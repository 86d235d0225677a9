#include "Connection.h"

#include "QuorvixLibrary.h"
#include "QuorvixWire.h"

#include <array>
#include <chrono>

namespace quorvix {

namespace {

// Room for a reply and more: bytes that come with a reply show that the
// stream is out of step, at no cost of a system call of their own.
constexpr std::size_t ReceiveRoom = 4 * wire::ReplySize;

} // namespace

Connection::Connection(net::Socket socket)
    : socket_(std::move(socket))
    , nextNumber_(net::unpredictableNumber()) {}

std::uint32_t Connection::breakWith(std::uint32_t code) {
    broken_ = true;
    socket_.shutdown();
    return code;
}

void Connection::close() {
    closed_ = true;
    // Every call looks at closed_ under the lock before it sends, so only a
    // call inside its exchange right now needs waking; a shutdown does that.
    // Without one, the socket closes with the last reference, at no cost of
    // a system call of its own.
    if (requestMutex_.try_lock()) {
        requestMutex_.unlock();
        return;
    }
    socket_.shutdown();
}

std::uint32_t Connection::setRangeCal(std::int32_t range, double scale, double offset) {
    const std::lock_guard lock(requestMutex_);
    if (closed_) {
        return ErrorNoConnection;
    }
    if (broken_) {
        return ErrorConnectionLost;
    }

    // The socket blocks with the reply time-out armed once at connect, so a
    // healthy exchange is one send and one receive, and a lost connection
    // shows in their results.
    const auto deadline = net::Clock::now() + std::chrono::milliseconds(ReplyTimeoutMs);
    const std::uint32_t number = nextNumber_++;
    const auto request = wire::encodeRequest({range, scale, offset, number});
    const net::Transfer sent = socket_.sendAll(request);
    if (sent.status != net::Io::Done) {
        // Overtaken by Disconnect: nothing went out, so the call never was.
        if (closed_ && sent.size == 0) {
            broken_ = true;
            return ErrorNoConnection;
        }
        return breakWith(ErrorConnectionLost);
    }

    std::array<std::uint8_t, ReceiveRoom> received{};
    std::size_t got = 0;
    while (got < wire::ReplySize) {
        const std::span<std::uint8_t> room(received.data() + got, received.size() - got);
        const net::Transfer part =
            got == 0 ? socket_.receiveSome(room) : socket_.receiveSomeBefore(room, deadline);
        if (part.status != net::Io::Done && closed_) {
            // Woken by Disconnect: each system reports that its own way, as
            // an end of the stream or as an error, but it is the same loss.
            return breakWith(ErrorConnectionLost);
        }
        switch (part.status) {
        case net::Io::Done:
            got += part.size;
            continue;
        case net::Io::Closed:
            // An orderly end in the middle of a reply: what came is not one.
            return breakWith(got == 0 ? ErrorConnectionLost : ErrorBadReply);
        case net::Io::TimedOut:
            // The stream is out of step now: a late reply must not be taken
            // for the answer to the next request.
            return breakWith(ErrorTimeout);
        case net::Io::Failed:
            // A reset, however much of the reply came before it.
            return breakWith(ErrorConnectionLost);
        }
    }
    // A reply that names another request (a late one, one sent twice, or one
    // sent before this request was) shows that the stream is out of step: it
    // answers nothing asked now. So do bytes that came with it, which no
    // request asked for.
    wire::Reply reply;
    if (got != wire::ReplySize ||
        wire::decodeReply(received.data(), wire::ReplySize, reply) != wire::DecodeResult::Ok ||
        reply.number != number) {
        return breakWith(ErrorBadReply);
    }
    // A status that reads as one of the library's codes would tell the
    // program a lie about the write (not sent, or not answered).
    return isLibraryCode(reply.status) ? ErrorUnpassableStatus : reply.status;
}

} // namespace quorvix
