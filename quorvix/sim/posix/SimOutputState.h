// What an output stream holds on Linux: its descriptor, non-blocking where
// writing could block, and what the reader has not taken yet, which the
// device's loop offers again when the descriptor has room.
#pragma once

#include <string>

namespace quorvix::sim {

class OutputState {
public:
    // The descriptor to wait on for room while something waits.
    int pollFd() const { return fd_; }

protected:
    explicit OutputState(int fd)
        : fd_(fd) {}

    int fd_ = -1;
    bool ownFd_ = false;
    bool socket_ = false;
    std::string pending_;
};

} // namespace quorvix::sim
