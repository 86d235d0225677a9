// What an output stream holds on Windows, where a console or pipe cannot be
// written without blocking: the standard handle, and what waits for the
// writer thread that takes the blocking writes off the device's loop.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>

namespace quorvix::sim {

class OutputState {
protected:
    explicit OutputState(void* handle)
        : handle_(handle) {}

    void writeInBackground();

    void* handle_ = nullptr;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::string pending_;      // not yet taken by the writer thread
    std::size_t inFlight_ = 0; // taken, being written
};

} // namespace quorvix::sim
