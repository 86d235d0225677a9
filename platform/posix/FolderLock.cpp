#include "FolderLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tarnwick::platform {

// flock: held by the open file, so two threads of one run exclude each other
// as two runs do, and it ends with the descriptor whatever ends the run.
FolderLock::FolderLock(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0) {
        error_ = static_cast<std::uint32_t>(errno);
        return;
    }
    handle_ = fd;
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            error_ = static_cast<std::uint32_t>(errno);
            return;
        }
    }
    held_ = true;
}

FolderLock::~FolderLock() {
    if (handle_ >= 0) {
        // Closing the descriptor ends the lock.
        ::close(static_cast<int>(handle_));
    }
}

} // namespace tarnwick::platform
