#include "SimOutput.h"

#include "SimPoller.h"

#include <algorithm>
#include <thread>
#include <windows.h>

namespace quorvix::sim {

namespace {

// One write hands the console or pipe at most this much, so that the lines
// written meanwhile queue behind it in order.
constexpr std::size_t ChunkBytes = 64 * 1024;

} // namespace

OutputStream::OutputStream(int fd)
    : OutputState(::GetStdHandle(fd == 2 ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE)) {
    // A console or pipe whose reader stops (Ctrl+S, a pager) blocks WriteFile:
    // a thread of its own waits for it instead of the device's loop. It lives
    // as long as the process, like the stream.
    std::thread([this] { writeInBackground(); }).detach();
}

OutputStream::~OutputStream() = default;

bool OutputStream::empty() const {
    const std::lock_guard lock(mutex_);
    return pending_.empty() && inFlight_ == 0;
}

std::size_t OutputStream::pendingBytes() const {
    const std::lock_guard lock(mutex_);
    return pending_.size() + inFlight_;
}

void OutputStream::write(std::string_view text) {
    {
        const std::lock_guard lock(mutex_);
        pending_.append(text);
    }
    changed_.notify_all();
}

void OutputStream::flush() {
    // The writer thread takes whatever waits as soon as it can.
}

bool OutputStream::drain(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return pending_.empty() && inFlight_ == 0; });
}

void OutputState::writeInBackground() {
    std::string chunk;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            inFlight_ = 0;
            if (pending_.empty()) {
                lock.unlock();
                // Everything is out: answers held back for their lines may go.
                changed_.notify_all();
                SimPoller::wake();
                lock.lock();
                changed_.wait(lock, [this] { return !pending_.empty(); });
            }
            const std::size_t size = std::min(pending_.size(), ChunkBytes);
            chunk.assign(pending_, 0, size);
            pending_.erase(0, size);
            inFlight_ = size;
        }
        std::size_t written = 0;
        while (written < chunk.size()) {
            DWORD n = 0;
            if (handle_ == nullptr || handle_ == INVALID_HANDLE_VALUE ||
                !::WriteFile(handle_, chunk.data() + written,
                             static_cast<DWORD>(chunk.size() - written), &n, nullptr)) {
                // The reader has gone away: nobody will read what waits.
                const std::lock_guard lock(mutex_);
                pending_.clear();
                break;
            }
            written += n;
        }
    }
}

} // namespace quorvix::sim
