/*
 * Waits for sockets, pending output, a deadline or a stop signal, all in one ppoll call. Each
 * round the caller clears the lists, adds its sockets and outputs, waits, and then asks about each
 * socket by the index that add returned. SIGINT and SIGTERM set a process-wide flag that is never
 * reset, so a stop request persists across rounds.
 */
#include "SimPoller.h"

#include "SimOutput.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>

namespace quorvix::sim {

namespace {

volatile std::sig_atomic_t stopSignalled = 0;
// The signal mask to wait with: SIGINT and SIGTERM stay blocked except while
// the loop waits, so a signal always ends that wait.
sigset_t waitMask;

// Does nothing but set the flag, which is all that is sure to be allowed inside a signal handler.
extern "C" void requestStop(int) {
    stopSignalled = 1;
}

} // namespace

SimPoller::SimPoller() {
    sigset_t stopping;
    sigemptyset(&stopping);
    sigaddset(&stopping, SIGINT);
    sigaddset(&stopping, SIGTERM);
    // Blocking comes before the handlers are installed: a signal arriving from here on stays
    // pending until the first wait. The previous mask is saved for waiting, minus the two stop
    // signals in case they were inherited as blocked.
    sigprocmask(SIG_BLOCK, &stopping, &waitMask);
    sigdelset(&waitMask, SIGINT);
    sigdelset(&waitMask, SIGTERM);

    struct sigaction action = {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    ready_ = true;
}

SimPoller::~SimPoller() = default;

bool SimPoller::stopRequested() const {
    return stopSignalled != 0;
}

void SimPoller::clear() {
    entries_.clear();
    outputs_.clear();
}

// The index holds until the next clear. With neither flag set, poll still reports hang-ups and
// errors.
std::size_t SimPoller::add(SocketHandle socket, bool read, bool write) {
    entries_.push_back(
        {socket, static_cast<short>((read ? POLLIN : 0) | (write ? POLLOUT : 0)), 0});
    return entries_.size() - 1;
}

void SimPoller::addOutput(const OutputStream& stream) {
    // An empty stream is nearly always writable and would end every wait at once.
    if (!stream.empty()) {
        outputs_.push_back(stream.pollFd());
    }
}

SimPoller::Result SimPoller::wait(std::optional<Clock::time_point> until) {
    // Reused from wait to wait: the loop allocates nothing once warm.
    static std::vector<pollfd> polled;
    polled.clear();
    for (const int fd : outputs_) {
        polled.push_back({fd, POLLOUT, 0});
    }
    for (const Entry& entry : entries_) {
        polled.push_back({static_cast<int>(entry.socket), entry.events, 0});
    }
    timespec timeout{};
    const timespec* timeoutPointer = nullptr;
    if (until) {
        // A time already past becomes zero, so the call polls without waiting; no time at all
        // leaves the pointer null and waits indefinitely.
        const auto left = std::max(Clock::duration::zero(), *until - Clock::now());
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
        // For example, 1.25 s left becomes 1 second and 250,000,000 nanoseconds.
        timeout.tv_sec = static_cast<time_t>(seconds.count());
        timeout.tv_nsec = static_cast<long>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds).count());
        timeoutPointer = &timeout;
    }
    // Swaps the mask and starts waiting atomically, so no signal can slip in between a check of
    // the flag and the wait.
    const int ready = ::ppoll(polled.data(), polled.size(), timeoutPointer, &waitMask);
    if (ready < 0) {
        if (errno == EINTR) {
            return Result::Interrupted;
        }
        printError(std::string("poll failed: ") + std::strerror(errno));
        return Result::Failed;
    }
    // Outputs were placed first, so with 2 of them socket 0 is at position 2.
    const std::size_t first = outputs_.size();
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        entries_[i].revents = polled[first + i].revents;
    }
    return Result::Ready;
}

// Hang-ups and errors count as readable, so that the next receive reports them.
bool SimPoller::readable(std::size_t index) const {
    return (entries_[index].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

bool SimPoller::writable(std::size_t index) const {
    return (entries_[index].revents & POLLOUT) != 0;
}

void SimPoller::wake() {
    // Nothing to do: on Linux only a signal ends the wait early, and it does.
}

} // namespace quorvix::sim
