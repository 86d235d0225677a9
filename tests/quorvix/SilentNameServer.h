// A name server on 127.0.0.1:53 that takes every query and never answers, as
// a dead or firewalled server does. Counts what it receives, so a test can
// tell whether a lookup was tried at all. Only inside PrivateNetwork.
#pragma once

#include <atomic>
#include <cstddef>
#include <thread>

namespace tarnwick {

class SilentNameServer {
public:
    SilentNameServer();
    ~SilentNameServer();
    SilentNameServer(const SilentNameServer&) = delete;
    SilentNameServer& operator=(const SilentNameServer&) = delete;

    std::size_t queries() const { return queries_; }

private:
    void serve();

    int fd_ = -1;
    std::atomic<bool> stopping_{false};
    std::atomic<std::size_t> queries_{0};
    std::thread thread_;
};

} // namespace tarnwick
