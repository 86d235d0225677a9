/*
 * Binds a UDP socket to port 53 on loopback and drains it on its own thread, counting datagrams
 * and sending nothing back. The port is bound before the constructor returns, so a later lookup
 * waits for an answer instead of being refused.
 */
#include "SilentNameServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace tarnwick {

namespace {

// How often the server looks whether it is to stop.
constexpr int StopCheckMs = 20;

} // namespace

SilentNameServer::SilentNameServer() {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(53);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        throw std::runtime_error(std::string("cannot listen on 127.0.0.1:53: ") +
                                 std::strerror(errno));
    }
    thread_ = std::thread([this] { serve(); });
}

SilentNameServer::~SilentNameServer() {
    // The loop sees the flag after at most one poll wait; the descriptor stays open until the join
    // because the thread still uses it.
    stopping_ = true;
    thread_.join();
    ::close(fd_);
}

void SilentNameServer::serve() {
    while (!stopping_) {
        pollfd entry{fd_, POLLIN, 0};
        if (::poll(&entry, 1, StopCheckMs) <= 0) {
            continue;
        }
        char query[512];
        if (::recv(fd_, query, sizeof query, 0) > 0) {
            ++queries_;
        }
    }
}

} // namespace tarnwick
