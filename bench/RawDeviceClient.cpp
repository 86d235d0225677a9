/*
 * Opens one TCP connection to the device on this machine, then trades one fixed-size request for
 * one fixed-size reply per call. The constructor has to consume the whole greeting, or its bytes
 * would be read as the start of the first reply. Greeting and replies come in through the same
 * receive loop, and every failure leaves as an exception.
 */
#include "RawDeviceClient.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace tarnwick::bench {

namespace {

std::runtime_error systemError(const char* what, int code) {
    return std::runtime_error(std::string(what) + ": " + std::strerror(code));
}

} // namespace

RawDeviceClient::RawDeviceClient(std::uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd_ < 0) {
        throw systemError("socket", errno);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int on = 1;
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0) {
        // close() may change errno, so the cause is kept before it runs.
        const int code = errno;
        ::close(fd_);
        throw systemError("connect", code);
    }
    // A constructor that throws gets no destructor call, so the socket must be closed here before
    // the exception goes on.
    try {
        quorvix::wire::Greeting greeting{};
        receive(greeting.data(), greeting.size());
        std::uint32_t version = 0;
        if (quorvix::wire::decodeGreeting(greeting.data(), greeting.size(), version) !=
            quorvix::wire::DecodeResult::Ok) {
            throw std::runtime_error("not a device greeting");
        }
    } catch (...) {
        ::close(fd_);
        throw;
    }
}

RawDeviceClient::~RawDeviceClient() {
    ::close(fd_);
}

std::uint32_t RawDeviceClient::roundTrip(const quorvix::wire::RequestBytes& request) {
    std::size_t sent = 0;
    // send() may accept only part of the request: if it takes 10 of 24 bytes, the next call starts
    // at byte 10 and offers 14. MSG_NOSIGNAL turns a closed connection into an error return, where
    // SIGPIPE would end the process.
    while (sent < request.size()) {
        const ssize_t n = ::send(fd_, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw systemError("send", errno);
        }
        sent += static_cast<std::size_t>(n);
    }
    quorvix::wire::ReplyBytes reply{};
    receive(reply.data(), reply.size());
    std::uint32_t status = 0;
    if (quorvix::wire::decodeReply(reply.data(), reply.size(), status) !=
        quorvix::wire::DecodeResult::Ok) {
        throw std::runtime_error("not a device reply");
    }
    return status;
}

void RawDeviceClient::receive(std::uint8_t* data, std::size_t size) {
    std::size_t got = 0;
    // TCP keeps no message boundaries, so the loop runs until the full size is there. A call
    // interrupted by a signal is repeated with nothing lost.
    while (got < size) {
        const ssize_t n = ::recv(fd_, data + got, size - got, 0);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (n == 0) {
            throw std::runtime_error("the device closed the connection");
        } else if (errno != EINTR) {
            throw systemError("recv", errno);
        }
    }
}

} // namespace tarnwick::bench
