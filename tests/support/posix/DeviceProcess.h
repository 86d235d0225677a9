// What a simulated device holds on Linux: the child process, and its standard
// output when the test reads it itself. Those reads are Linux's alone: under
// Wine the leash reads the device's output and must keep reading it, so no
// test there can hold it back.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace tarnwick {

class DeviceProcess {
public:
    // With DeviceSetup::testReadsOutput: reads standard output until `count`
    // more lines have come or `timeout` has passed; returns them without their
    // newlines.
    std::vector<std::string> readLines(std::size_t count, std::chrono::milliseconds timeout);
    // With DeviceSetup::testReadsOutput: bytes of standard output that the
    // test has not read yet.
    std::size_t unreadOutputBytes() const;

protected:
    int pid_ = -1;
    // Standard output when the test reads it itself, else -1.
    int heldOutput_ = -1;
    std::string pendingOutput_;
};

} // namespace tarnwick
