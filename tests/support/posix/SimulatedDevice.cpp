// SimulatedDevice on Linux: quorvix-sim as a child of the test, its output
// read from pipes (or a file), stopped by a signal.
#include "SimulatedDevice.h"

#include "ProcessResources.h"
#include "ProcessStatus.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarnwick {

namespace {

// Far more than the device needs to start, even under the sanitizers on a
// loaded machine.
constexpr auto StartTimeout = std::chrono::seconds(5);

std::string errorText(std::string_view what, int code) {
    return std::string(what) + ": " + std::strerror(code);
}

struct Pipe {
    int read = -1;
    int write = -1;

    Pipe() {
        int fds[2];
        // Close-on-exec, so that no other child started meanwhile keeps the
        // write end open and hides the end of the output.
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            throw std::runtime_error(errorText("pipe2", errno));
        }
        read = fds[0];
        write = fds[1];
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    ~Pipe() {
        closeRead();
        closeWrite();
    }
    void closeRead() {
        if (read >= 0) {
            ::close(read);
            read = -1;
        }
    }
    void closeWrite() {
        if (write >= 0) {
            ::close(write);
            write = -1;
        }
    }
};

// Starts quorvix-sim with `args`, its standard output on `out` and its standard
// error on `err`, with the descriptor limit of `setup`.
pid_t spawnSimulator(const std::vector<std::string>& args, int out, int err,
                     const DeviceSetup& setup = {}) {
    std::vector<std::string> copies{QUORVIX_SIM_PATH};
    copies.insert(copies.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& arg : copies) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    std::optional<rlimit> limit;
    if (setup.descriptorLimit) {
        limit = rlimit{*setup.descriptorLimit, *setup.descriptorLimit};
    }

    // fork and exec rather than posix_spawn, which cannot set the child's
    // limits.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls from here to exec: other threads of
        // this process may hold locks that the child would never see freed.
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        if (limit) {
            ::setrlimit(RLIMIT_NOFILE, &*limit);
        }
        // The device must see the stopping signals as a normal program would,
        // whatever the test runner blocks or ignores.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        struct sigaction defaults = {};
        defaults.sa_handler = SIG_DFL;
        for (const int signal : {SIGINT, SIGTERM, SIGPIPE}) {
            ::sigaction(signal, &defaults, nullptr);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    if (pid < 0) {
        throw std::runtime_error(errorText("cannot start " + copies[0], errno));
    }
    return pid;
}

// A temporary file that is gone from its folder as soon as it is open.
int openUnlinkedFile() {
    const char* dir = std::getenv("TMPDIR");
    std::string path = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") +
                       "/tarnwick-device-output-XXXXXX";
    const int fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0) {
        throw std::runtime_error(errorText("cannot create " + path, errno));
    }
    ::unlink(path.c_str());
    return fd;
}

// Waits for `pid` to end, sending SIGKILL once `deadline` passes.
int reap(pid_t pid, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            return exitStatusOf(status);
        }
        if (done < 0 && errno != EINTR) {
            return -1;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            return waitForExit(pid);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Reads `fd` to its end and closes it: each piece as it comes to `onChunk`
// (if any), each complete line, without its newline, to `onLine`.
void readLinesToEnd(int fd, const std::function<void(std::string_view)>& onChunk,
                    const std::function<void(std::string)>& onLine) {
    std::string pending;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        if (onChunk) {
            onChunk(std::string_view(buffer, static_cast<std::size_t>(n)));
        }
        pending.append(buffer, static_cast<std::size_t>(n));
        std::size_t start = 0;
        for (std::size_t newline; (newline = pending.find('\n', start)) != std::string::npos;
             start = newline + 1) {
            onLine(pending.substr(start, newline - start));
        }
        pending.erase(0, start);
    }
    ::close(fd);
}

// The first line of `file`, which the device writes while this reads it;
// none when it has not come by the time a start may take.
std::optional<std::string> firstLineOf(int file) {
    const auto deadline = std::chrono::steady_clock::now() + StartTimeout;
    char buffer[256];
    for (;;) {
        const ssize_t n = ::pread(file, buffer, sizeof buffer, 0);
        const std::string_view text(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
        const auto newline = text.find('\n');
        if (newline != std::string_view::npos) {
            return std::string(text.substr(0, newline));
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

} // namespace

SimulatedDevice::SimulatedDevice(std::vector<std::string> extraArgs, const DeviceSetup& setup) {
    std::vector<std::string> args{"--listen", "127.0.0.1:0"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    Pipe output;
    Pipe errors;
    if (setup.outputPipeBytes > 0) {
        ::fcntl(output.read, F_SETPIPE_SZ, setup.outputPipeBytes);
    }
    const int outputFile = setup.outputToFile ? openUnlinkedFile() : -1;
    try {
        pid_ =
            spawnSimulator(args, outputFile >= 0 ? outputFile : output.write, errors.write, setup);
    } catch (...) {
        if (outputFile >= 0) {
            ::close(outputFile);
        }
        throw;
    }
    output.closeWrite();
    errors.closeWrite();
    const int errorFd = errors.read;
    errors.read = -1;
    errorReader_ = std::thread([this, errorFd] {
        readLinesToEnd(
            errorFd,
            [](std::string_view chunk) {
                // Still the test's to see, as if the device wrote there itself.
                [[maybe_unused]] const auto shown =
                    ::write(STDERR_FILENO, chunk.data(), chunk.size());
            },
            [this](std::string line) { takeErrorLine(std::move(line)); });
    });

    bool ready = false;
    if (outputFile >= 0) {
        const auto line = firstLineOf(outputFile);
        ::close(outputFile);
        const std::lock_guard lock(mutex_);
        ready = line && takeListeningLine(*line);
    } else if (setup.testReadsOutput) {
        heldOutput_ = output.read;
        output.read = -1;
        const auto lines =
            readLines(1, std::chrono::duration_cast<std::chrono::milliseconds>(StartTimeout));
        const std::lock_guard lock(mutex_);
        ready = !lines.empty() && takeListeningLine(lines.front());
    } else {
        const int readFd = output.read;
        output.read = -1;
        reader_ = std::thread([this, readFd] {
            readLinesToEnd(readFd, nullptr,
                           [this](std::string line) { takeOutputLine(std::move(line)); });
            outputEnded();
        });
        ready = waitUntilListening(StartTimeout);
    }
    if (!ready) {
        std::string command = "quorvix-sim";
        for (const auto& arg : extraArgs) {
            command += ' ' + arg;
        }
        failToStart(command);
    }
}

std::vector<std::string> DeviceProcess::readLines(std::size_t count,
                                                  std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::vector<std::string> lines;
    while (lines.size() < count && heldOutput_ >= 0) {
        const auto newline = pendingOutput_.find('\n');
        if (newline != std::string::npos) {
            lines.push_back(pendingOutput_.substr(0, newline));
            pendingOutput_.erase(0, newline + 1);
            continue;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd entry{heldOutput_, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&entry, 1, static_cast<int>(left.count())) <= 0) {
            break;
        }
        char buffer[4096];
        const ssize_t n = ::read(heldOutput_, buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        pendingOutput_.append(buffer, static_cast<std::size_t>(n));
    }
    return lines;
}

std::size_t DeviceProcess::unreadOutputBytes() const {
    int bytes = 0;
    if (heldOutput_ >= 0) {
        ::ioctl(heldOutput_, FIONREAD, &bytes);
    }
    return static_cast<std::size_t>(bytes);
}

std::size_t SimulatedDevice::residentKiB() const {
    if (pid_ <= 0) {
        return 0;
    }
    return residentKiBOf(pid_);
}

int SimulatedDevice::stop(int signal, std::chrono::milliseconds timeout) {
    if (pid_ > 0) {
        ::kill(pid_, signal);
        exitStatus_ = reap(pid_, std::chrono::steady_clock::now() + timeout);
        pid_ = -1;
    }
    if (heldOutput_ >= 0) {
        ::close(heldOutput_);
        heldOutput_ = -1;
    }
    // The device has ended, so its output has reached its end too.
    if (reader_.joinable()) {
        reader_.join();
    }
    if (errorReader_.joinable()) {
        errorReader_.join();
    }
    return exitStatus_;
}

SimulatorRun runSimulator(const std::vector<std::string>& args, std::chrono::milliseconds timeout) {
    Pipe out;
    Pipe err;
    const pid_t pid = spawnSimulator(args, out.write, err.write);
    out.closeWrite();
    err.closeWrite();

    SimulatorRun run;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    pollfd fds[2] = {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}};
    std::string* texts[2] = {&run.out, &run.err};
    int open = 2;
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        const int ready = ::poll(fds, 2, static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR) {
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                texts[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                fds[i].fd = -1; // poll skips negative descriptors
                --open;
            }
        }
    }
    // Past the deadline the program is killed: a hang shows as 128 + SIGKILL.
    run.exitStatus = reap(pid, open > 0 ? std::chrono::steady_clock::now() : deadline);
    return run;
}

} // namespace tarnwick
