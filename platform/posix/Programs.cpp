/*
 * Runs another program to its end and hands back its standard output and error as one text, along
 * with its exit status. The pipe, the input and the spawn come first, and a failure in any of them
 * returns its error number before started is set. Once the child runs, the parent drops its own
 * write end, drains the pipe to its end and only then waits for the child.
 */
#include "Programs.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tarnwick::platform {

namespace {

// Owns one descriptor and closes it once; a negative value means there is none. It can't be
// copied, since two owners would close the same number twice.
class Descriptor {
public:
    explicit Descriptor(int fd = -1)
        : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { reset(); }
    void reset(int fd = -1) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }
    int get() const { return fd_; }

private:
    int fd_;
};

} // namespace

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::optional<std::string>& input) {
    ProgramRun run;
    const auto failed = [&](int error) {
        run.error = static_cast<std::uint32_t>(error);
        return run;
    };
    // Close-on-exec, so that no other program started meanwhile holds the
    // pipe open and keeps this reader from its end.
    std::array<int, 2> ends{-1, -1};
    if (::pipe2(ends.data(), O_CLOEXEC) != 0) {
        return failed(errno);
    }
    Descriptor reading(ends[0]);
    Descriptor writing(ends[1]);
    const Descriptor source(
        ::open(input ? input->c_str() : "/dev/null", O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (source.get() < 0) {
        return failed(errno);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicates at 0, 1 and 2 lose close-on-exec, so the child keeps them while the originals
    // vanish at its exec.
    posix_spawn_file_actions_adddup2(&actions, source.get(), 0);
    posix_spawn_file_actions_adddup2(&actions, writing.get(), 1);
    posix_spawn_file_actions_adddup2(&actions, writing.get(), 2);
    std::vector<std::string> texts{program};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : texts) {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);
    pid_t child = -1;
    const int spawned =
        ::posix_spawnp(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns its error number instead of setting errno.
    if (spawned != 0) {
        return failed(spawned);
    }
    run.started = true;
    // As long as this process held a write end, the read below would never see the end of the
    // pipe.
    writing.reset();
    std::array<char, 4096> chunk;
    for (;;) {
        const ssize_t got = ::read(reading.get(), chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        run.output.append(chunk.data(), static_cast<std::size_t>(got));
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return failed(errno);
        }
    }
    // A child ended by a signal has no exit code and is reported as -1.
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string sshKeygenProgram() {
    const char* chosen = std::getenv("TARNWICK_SSH_KEYGEN");
    return chosen != nullptr && *chosen != '\0' ? chosen : "ssh-keygen";
}

} // namespace tarnwick::platform
