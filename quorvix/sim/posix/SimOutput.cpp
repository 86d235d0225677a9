#include "SimOutput.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvix::sim {

namespace {

// A descriptor of our own for `fd`'s pipe or terminal, opened non-blocking:
// setting O_NONBLOCK on `fd` itself would change it for every other process
// that shares it (the shell of the terminal, for one).
int nonBlockingTwin(int fd) {
    const std::string path = "/proc/self/fd/" + decimal(fd);
    return ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

} // namespace

OutputStream::OutputStream(int fd)
    : OutputState(fd) {
    // Readers and clients that vanish are seen as write and send errors, from
    // the first line on (help text into a closed pipe included).
    std::signal(SIGPIPE, SIG_IGN);
    struct stat status {};
    if (::fstat(fd, &status) != 0 || S_ISREG(status.st_mode)) {
        return; // a file takes what it is given without waiting for a reader
    }
    if (S_ISSOCK(status.st_mode)) {
        socket_ = true;
        return;
    }
    const int twin = nonBlockingTwin(fd);
    if (twin >= 0) {
        fd_ = twin;
        ownFd_ = true;
    }
}

bool OutputStream::empty() const {
    return pending_.empty();
}

std::size_t OutputStream::pendingBytes() const {
    return pending_.size();
}

OutputStream::~OutputStream() {
    if (ownFd_) {
        ::close(fd_);
    }
}

void OutputStream::write(std::string_view text) {
    pending_.append(text);
    flush();
}

void OutputStream::flush() {
    std::size_t written = 0;
    while (written < pending_.size()) {
        const char* data = pending_.data() + written;
        const std::size_t size = pending_.size() - written;
        const ssize_t n = socket_ ? ::send(fd_, data, size, MSG_DONTWAIT | MSG_NOSIGNAL)
                                  : ::write(fd_, data, size);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        }
        // The reader has gone away: nobody will read what waits.
        written = pending_.size();
    }
    pending_.erase(0, written);
}

bool OutputStream::drain(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    flush();
    while (!empty()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd entry{fd_, POLLOUT, 0};
        ::poll(&entry, 1, static_cast<int>(left.count()));
        flush();
    }
    return true;
}

} // namespace quorvix::sim
