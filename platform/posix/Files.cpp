#include "Files.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwick::platform {

namespace {

const char* fileTypeName(mode_t mode) {
    if (S_ISDIR(mode)) {
        return "a folder";
    }
    if (S_ISFIFO(mode)) {
        return "a FIFO";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "a device";
    }
    return "not a regular file";
}

// Owns one descriptor and closes it on every return path of readRegularFile. It cannot be copied,
// since two owners would close the same number twice.
class Descriptor {
public:
    explicit Descriptor(int fd)
        : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }

private:
    int fd_;
};

} // namespace

FileBytes readRegularFile(const std::string& path, std::size_t limit) {
    FileBytes bytes;
    // Non-blocking, so that opening a FIFO with no writer or a terminal
    // returns at once and the type check below can refuse it.
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0) {
        bytes.fault = FileBytes::Fault::CannotOpen;
        bytes.error = static_cast<std::uint32_t>(errno);
        return bytes;
    }
    struct stat status {};
    // Checks the open descriptor rather than the path, so the file judged here is the one read
    // below even if the path is replaced meanwhile.
    if (::fstat(file.get(), &status) != 0) {
        bytes.fault = FileBytes::Fault::CannotRead;
        bytes.error = static_cast<std::uint32_t>(errno);
        return bytes;
    }
    if (!S_ISREG(status.st_mode)) {
        bytes.fault = FileBytes::Fault::NotRegular;
        bytes.what = fileTypeName(status.st_mode);
        return bytes;
    }
    std::array<char, 4096> chunk;
    for (;;) {
        const ssize_t got = ::read(file.get(), chunk.data(), chunk.size());
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            // Bytes read before the error stay in content, so look at fault first.
            bytes.fault = FileBytes::Fault::CannotRead;
            bytes.error = static_cast<std::uint32_t>(errno);
            return bytes;
        }
        if (got == 0) {
            return bytes;
        }
        bytes.content.append(chunk.data(), static_cast<std::size_t>(got));
        // Tested after each chunk, so content can pass the limit by up to 4096 bytes before it is
        // dropped. A file of exactly `limit` bytes is accepted.
        if (bytes.content.size() > limit) {
            bytes.fault = FileBytes::Fault::TooLarge;
            bytes.content.clear();
            return bytes;
        }
    }
}

std::string_view folderSeparators() {
    return "/";
}

// Resolves `name` against the folder of the file `beside`: "conf/a.txt" and "b.txt" give
// "conf/b.txt", while "a.txt" without a folder gives plain "b.txt". An absolute name is kept.
std::string pathBeside(const std::string& beside, const std::string& name) {
    if (name.starts_with('/')) {
        return name;
    }
    const std::size_t slash = beside.find_last_of(folderSeparators());
    return slash == std::string::npos ? name : beside.substr(0, slash + 1) + name;
}

StagedFile::StagedFile(const std::string& folderPrefix, std::string_view content) {
    // Hidden, and not a .json: compare passes over one left by a killed run.
    static std::atomic<unsigned> next{0};
    int file = -1;
    for (int attempt = 0; attempt < 100 && file < 0; ++attempt) {
        temporary_ = folderPrefix + ".tarnwick-" + std::to_string(::getpid()) + "-" +
                     std::to_string(next++) + ".partial";
        file = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (file < 0 && errno != EEXIST) {
            break;
        }
    }
    if (file < 0) {
        error_ = static_cast<std::uint32_t>(errno);
        temporary_.clear();
        return;
    }
    bool complete = true;
    while (!content.empty()) {
        const ssize_t written = ::write(file, content.data(), content.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            error_ = static_cast<std::uint32_t>(written < 0 ? errno : EIO);
            complete = false;
            break;
        }
        content.remove_prefix(static_cast<std::size_t>(written));
    }
    // On the disk before it has its name: a crash then leaves no empty record.
    if (complete && ::fsync(file) != 0 && errno != EINVAL) {
        error_ = static_cast<std::uint32_t>(errno);
        complete = false;
    }
    if (::close(file) != 0 && complete) {
        error_ = static_cast<std::uint32_t>(errno);
        complete = false;
    }
    if (!complete) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
}

StagedFile::~StagedFile() {
    if (!temporary_.empty() && !placed_) {
        ::unlink(temporary_.c_str());
    }
}

NewFile StagedFile::place(const std::string& path, std::uint32_t& error) {
    if (::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
        placed_ = true;
        return NewFile::Created;
    }
    // A file system that cannot rename without replacing: a second name,
    // which is refused when taken, then the temporary one removed.
    if ((errno == EINVAL || errno == ENOSYS) && ::link(temporary_.c_str(), path.c_str()) == 0) {
        ::unlink(temporary_.c_str());
        placed_ = true;
        return NewFile::Created;
    }
    error = static_cast<std::uint32_t>(errno);
    return errno == EEXIST ? NewFile::Exists : NewFile::Failed;
}

bool canCreateFilesIn(const std::string& path, std::uint32_t& error) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        error = static_cast<std::uint32_t>(errno);
        return false;
    }
    if (!S_ISDIR(status.st_mode)) {
        error = ENOTDIR;
        return false;
    }
    // The permission bits do not tell everything (root passes them, a file
    // system may refuse new files whatever they say), so a probe file is
    // made and removed at once, as a record would be made.
    const StagedFile probe(path.ends_with('/') ? path : path + "/", {});
    error = probe.error();
    return probe.written();
}

} // namespace tarnwick::platform
