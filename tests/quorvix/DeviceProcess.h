// quorvix-sim as a child process for tests of the device itself, with what
// SimulatedDevice keeps to itself: its process id, a descriptor limit of its
// own, and a standard output that the test reads only when it chooses, so
// that a reader who stops reading can be played.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace tarnwick {

class DeviceProcess {
public:
    struct Options {
        std::vector<std::string> args; // after --listen 127.0.0.1:0
        std::optional<unsigned long> descriptorLimit;
        // Room in the standard output pipe; 0 leaves the system's default.
        int outputPipeBytes = 0;
    };
    static Options withOutputPipe(int bytes) {
        Options options;
        options.outputPipeBytes = bytes;
        return options;
    }
    static Options withDescriptorLimit(unsigned long limit) {
        Options options;
        options.descriptorLimit = limit;
        return options;
    }

    // Starts the device and reads its listening line. Throws
    // std::runtime_error when it does not come.
    explicit DeviceProcess(const Options& options);
    DeviceProcess();
    // Kills the device if it still runs.
    ~DeviceProcess();
    DeviceProcess(const DeviceProcess&) = delete;
    DeviceProcess& operator=(const DeviceProcess&) = delete;

    std::uint16_t port() const { return port_; }
    std::string hostText() const { return "127.0.0.1:" + std::to_string(port_); }

    // Bytes written to standard output that nobody has read yet.
    std::size_t unreadOutputBytes() const;
    // Reads standard output until `count` more lines have come or `timeout`
    // has passed; returns them without their newlines.
    std::vector<std::string> readLines(std::size_t count, std::chrono::milliseconds timeout);
    // Reads and throws away standard output on a thread of its own, from now
    // until the device ends.
    void discardOutput();
    // What the device wrote to standard error so far.
    std::string errors();
    // The device's resident memory.
    std::size_t residentKiB() const;

    // Sends `signal` and waits up to `timeout` for the device to end. Returns
    // its exit status (128 + signal if one ended it), or nothing if it was
    // still running (it is killed then).
    std::optional<int> stop(int signal, std::chrono::milliseconds timeout);

private:
    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    std::uint16_t port_ = 0;
    std::string pendingOutput_;
    std::string errors_;
    std::thread discarder_;
};

} // namespace tarnwick
