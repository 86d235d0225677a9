/*
 * Speaks to a device over one blocking loopback TCP socket, opened by the constructor and closed
 * by the destructor or earlier by reset(). Both checks on what the device does go through
 * receive(), which gathers bytes until it has the size asked for, the deadline passes or the
 * stream ends. Sends report failure in their result, as MSG_NOSIGNAL keeps a closed peer from
 * raising SIGPIPE.
 */
#include "RawClient.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace tarnwick {

namespace wire = quorvix::wire;
using Clock = std::chrono::steady_clock;

RawClient::RawClient(std::uint16_t port, int receiveBuffer) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Set before connecting, because the window scale that TCP offers in its handshake depends on
    // it.
    if (receiveBuffer > 0) {
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int on = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        // Saved because close() may change errno; the destructor does not run when the constructor
        // throws.
        const int error = errno;
        ::close(fd_);
        throw std::runtime_error(std::string("connect: ") + std::strerror(error));
    }
}

RawClient::~RawClient() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::vector<std::uint8_t> RawClient::receive(std::size_t size, std::chrono::milliseconds timeout) {
    std::vector<std::uint8_t> data(size);
    std::size_t got = 0;
    const auto deadline = Clock::now() + timeout;
    while (got < size) {
        // Rounded up, so that 0.4 ms left still polls for 1 ms instead of counting as no time.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd entry{fd_, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&entry, 1, static_cast<int>(left.count())) <= 0) {
            break;
        }
        const ssize_t n = ::recv(fd_, data.data() + got, size - got, 0);
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    data.resize(got);
    return data;
}

bool RawClient::greeted() {
    return receive(wire::GreetingSize, std::chrono::seconds(2)).size() == wire::GreetingSize;
}

bool RawClient::closedAtOnce() {
    return receive(1, std::chrono::seconds(2)).empty();
}

std::size_t RawClient::trySend(const std::vector<std::uint8_t>& bytes) {
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

bool RawClient::send(const wire::RequestBytes& request) {
    return ::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(request.size());
}

void RawClient::halfClose() {
    ::shutdown(fd_, SHUT_WR);
}

void RawClient::reset() {
    // Lingering for zero seconds makes close() drop unsent data and send a reset.
    const linger abort{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    ::close(fd_);
    // Keeps the destructor from closing a number that may by then belong to another descriptor.
    fd_ = -1;
}

wire::RequestBytes writeRequest(std::int32_t range, double scale) {
    return wire::encodeRequest({range, scale, 0.0});
}

} // namespace tarnwick
