// quorvix-sim on a free loopback port, for the length of a benchmark run.
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>

namespace tarnwick::bench {

class SimProcess {
public:
    // Starts quorvix-sim --listen 127.0.0.1:0 and waits for its listening line.
    // Throws std::runtime_error when it does not come within a few seconds.
    SimProcess();
    // Stops the device with SIGTERM and waits for it.
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    std::uint16_t port() const { return port_; }
    // "127.0.0.1:<port>", as ConnectA takes it.
    const std::string& hostText() const { return hostText_; }

private:
    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
    std::string hostText_;
};

} // namespace tarnwick::bench
