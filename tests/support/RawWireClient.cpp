/*
 * Drives one blocking TCP socket: the constructor connects it, bytes go out through trySend, send
 * or sendNow, and the greeting and reply readers share receive to collect a message before
 * decoding it. The constructor leaves the device's greeting in the stream, so readGreeting has to
 * come before the first readReply or roundTrip. Closing sets the descriptor to -1, so a second
 * close, or the destructor after one, does nothing.
 */
#include "RawWireClient.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace tarnwick {

namespace wire = quorvix::wire;

namespace {

std::runtime_error systemError(const char* what, int code) {
    return std::runtime_error(std::string(what) + ": " + std::strerror(code));
}

} // namespace

RawWireClient::RawWireClient(std::uint16_t port, std::chrono::milliseconds receiveLimit,
                             int receiveBufferBytes) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd_ < 0) {
        throw systemError("socket", errno);
    }
    // Before connecting, so that the window the device is offered is this
    // small from the start.
    if (receiveBufferBytes > 0) {
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBufferBytes, sizeof receiveBufferBytes);
    }
    // A limit of 0 sets no option, and recv then waits without end. Any other is split, since
    // timeval takes less than a second in its microseconds: 1500 ms gives 1 s and 500 * 1000 =
    // 500000 us.
    if (receiveLimit > NoReceiveLimit) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(receiveLimit);
        const timeval limit{static_cast<time_t>(seconds.count()),
                            static_cast<suseconds_t>((receiveLimit - seconds).count() * 1000)};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Requests go out whole and at once, as the library sends them.
    const int on = 1;
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0) {
        // Kept before closing, which may overwrite errno. The socket is closed here because the
        // destructor does not run when a constructor throws.
        const int code = errno;
        close();
        throw systemError("connect", code);
    }
}

RawWireClient::~RawWireClient() {
    close();
}

bool RawWireClient::trySend(std::span<const std::uint8_t> bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // With MSG_NOSIGNAL a connection that the device has ended gives an error instead of a
        // SIGPIPE, which would end the test process. The socket may take part of the bytes, so the
        // loop goes on from there.
        const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

void RawWireClient::send(std::span<const std::uint8_t> bytes) {
    if (!trySend(bytes)) {
        throw systemError("send", errno);
    }
}

// A result of 0 stands for a full socket as well as a failed one.
std::size_t RawWireClient::sendNow(std::span<const std::uint8_t> bytes) {
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

// The receive limit holds for each recv, not for the sum, so a device that trickles bytes can keep
// this going longer. A limit that runs out ends the loop with what has come so far.
std::size_t RawWireClient::receive(std::uint8_t* data, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::recv(fd_, data + got, size - got, 0);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    return got;
}

std::vector<std::uint8_t> RawWireClient::read(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    bytes.resize(receive(bytes.data(), size));
    return bytes;
}

std::vector<std::uint8_t> RawWireClient::read(std::size_t size, std::chrono::milliseconds timeout) {
    std::vector<std::uint8_t> bytes(size);
    std::size_t got = 0;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (got < size) {
        // Rounded up, so that a last 0.4 ms is polled as 1 ms instead of becoming a 0 that gives
        // up early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd entry{fd_, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&entry, 1, static_cast<int>(left.count())) <= 0) {
            break;
        }
        // Should poll report data that is then not there, MSG_DONTWAIT gives EAGAIN and the loop
        // waits again, instead of blocking past the deadline.
        const ssize_t n = ::recv(fd_, bytes.data() + got, size - got, MSG_DONTWAIT);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            break;
        }
    }
    bytes.resize(got);
    return bytes;
}

bool RawWireClient::readGreeting() {
    wire::Greeting greeting{};
    const std::size_t got = receive(greeting.data(), greeting.size());
    std::uint32_t version = 0;
    return wire::decodeGreeting(greeting.data(), got, version) == wire::DecodeResult::Ok &&
           version == wire::ProtocolVersion;
}

std::optional<wire::Reply> RawWireClient::readReply() {
    wire::ReplyBytes bytes{};
    const std::size_t got = receive(bytes.data(), bytes.size());
    wire::Reply reply;
    if (wire::decodeReply(bytes.data(), got, reply) != wire::DecodeResult::Ok) {
        return std::nullopt;
    }
    return reply;
}

std::uint32_t RawWireClient::roundTrip(const wire::RequestBytes& request) {
    send(request);
    const std::optional<wire::Reply> reply = readReply();
    if (!reply) {
        throw std::runtime_error("no reply from the device");
    }
    // The request's number is read back from its own bytes. A reply still unread from an earlier
    // request would be taken for this one and throw below, so pipelined replies must be read
    // first.
    wire::Request sent;
    wire::decodeRequest(request.data(), request.size(), sent);
    if (reply->number != sent.number) {
        throw std::runtime_error("the reply names another request");
    }
    return reply->status;
}

// Takes a byte from the stream if one is waiting and returns false, so pending replies must be
// read before. It is also false when the receive limit runs out.
bool RawWireClient::closedByDevice() {
    std::uint8_t byte;
    const ssize_t n = ::recv(fd_, &byte, 1, 0);
    return n == 0 || (n < 0 && errno == ECONNRESET);
}

void RawWireClient::halfClose() {
    ::shutdown(fd_, SHUT_WR);
}

void RawWireClient::reset() {
    // Lingering switched on with a time of 0 makes the close drop unsent data and send a reset.
    const linger abort{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    close();
}

void RawWireClient::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

} // namespace tarnwick
