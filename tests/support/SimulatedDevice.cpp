#include "SimulatedDevice.h"

#include <bit>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tarnwick {

namespace {

constexpr std::string_view ListeningPrefix = "listening on ";
constexpr auto StartTimeout = std::chrono::seconds(5);
constexpr auto StopTimeout = std::chrono::seconds(5);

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
// error on `err` (or the test's own when `err` is -1).
pid_t spawnSimulator(const std::vector<std::string>& args, int out, int err) {
    std::vector<char*> argv;
    std::string program = QUORVIX_SIM_PATH;
    argv.push_back(program.data());
    std::vector<std::string> copies(args);
    for (auto& arg : copies) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    if (err >= 0) {
        posix_spawn_file_actions_adddup2(&actions, err, STDERR_FILENO);
    }
    // The device must see the stopping signals as a normal program would,
    // whatever the test runner blocks or ignores.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    const int status =
        ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (status != 0) {
        throw std::runtime_error(errorText("cannot start " + program, status));
    }
    return pid;
}

int decodeStatus(int status) {
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    if (WIFSIGNALED(status)) {
        return 128 + WTERMSIG(status);
    }
    return -1;
}

// Waits for `pid` to end, sending SIGKILL once `deadline` passes.
int reap(pid_t pid, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            return decodeStatus(status);
        }
        if (done < 0 && errno != EINTR) {
            return -1;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return decodeStatus(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void appendHex16(std::string& text, std::uint64_t bits) {
    char digits[16];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), bits, 16).ptr;
    text.append(static_cast<std::size_t>(16 - (end - digits)), '0');
    text.append(digits, end);
}

template <typename Number> void appendDecimal(std::string& text, Number value) {
    char digits[24];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
    text.append(digits, end);
}

// Reads `fd` to its end and closes it: each piece as it comes to `onChunk`
// (if any), each complete line, without its newline, to `onLine`.
void readLines(int fd, const std::function<void(std::string_view)>& onChunk,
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

} // namespace

SimulatedDevice::SimulatedDevice(std::vector<std::string> extraArgs) {
    std::vector<std::string> args{"--listen", "127.0.0.1:0"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    Pipe output;
    Pipe errors;
    pid_ = spawnSimulator(args, output.write, errors.write);
    output.closeWrite();
    errors.closeWrite();
    const int readFd = output.read;
    output.read = -1;
    reader_ = std::thread([this, readFd] { readOutput(readFd); });
    const int errorFd = errors.read;
    errors.read = -1;
    errorReader_ = std::thread([this, errorFd] { readErrors(errorFd); });

    bool ready = false;
    {
        std::unique_lock lock(mutex_);
        ready = changed_.wait_for(lock, StartTimeout, [this] {
            return listening_ || outputClosed_;
        }) && listening_;
    }
    if (!ready) {
        const int status = stop();
        std::string command = "quorvix-sim";
        for (const auto& arg : extraArgs) {
            command += ' ' + arg;
        }
        throw std::runtime_error(command + " did not start listening (exit status " +
                                 std::to_string(status) + ")");
    }
}

SimulatedDevice::~SimulatedDevice() {
    stop();
}

void SimulatedDevice::readOutput(int fd) {
    readLines(fd, nullptr, [this](std::string line) {
        const std::lock_guard lock(mutex_);
        if (!listening_ && line.starts_with(ListeningPrefix)) {
            hostText_ = line.substr(ListeningPrefix.size());
            const auto colon = hostText_.rfind(':');
            unsigned port = 0;
            if (colon != std::string::npos) {
                std::from_chars(hostText_.data() + colon + 1, hostText_.data() + hostText_.size(),
                                port);
            }
            port_ = static_cast<std::uint16_t>(port);
            listening_ = port != 0;
        } else {
            writes_.push_back(std::move(line));
        }
        changed_.notify_all();
    });
    const std::lock_guard lock(mutex_);
    outputClosed_ = true;
    changed_.notify_all();
}

void SimulatedDevice::readErrors(int fd) {
    readLines(
        fd,
        [](std::string_view chunk) {
            // Still the test's to see, as if the device wrote there itself.
            [[maybe_unused]] const auto shown = ::write(STDERR_FILENO, chunk.data(), chunk.size());
        },
        [this](std::string line) {
            const std::lock_guard lock(mutex_);
            errorLines_.push_back(std::move(line));
        });
}

void SimulatedDevice::clearWrites() {
    const std::lock_guard lock(mutex_);
    writes_.clear();
    writes_.shrink_to_fit();
}

std::vector<std::string> SimulatedDevice::errorLines() {
    const std::lock_guard lock(mutex_);
    return errorLines_;
}

std::vector<std::string> SimulatedDevice::writes() {
    const std::lock_guard lock(mutex_);
    return writes_;
}

std::vector<std::string> SimulatedDevice::waitForWrites(std::size_t count,
                                                        std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [&] { return writes_.size() >= count || outputClosed_; });
    return writes_;
}

int SimulatedDevice::stop(int signal) {
    if (pid_ > 0) {
        ::kill(pid_, signal);
        exitStatus_ = reap(pid_, std::chrono::steady_clock::now() + StopTimeout);
        pid_ = -1;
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

std::string SimulatedDevice::writeLine(int range, double scale, double offset,
                                       std::uint32_t result) {
    std::string line = "range=";
    appendDecimal(line, range);
    line += " scale=";
    appendHex16(line, std::bit_cast<std::uint64_t>(scale));
    line += " offset=";
    appendHex16(line, std::bit_cast<std::uint64_t>(offset));
    line += " result=";
    appendDecimal(line, result);
    return line;
}

std::vector<std::string> SimulatedDevice::untouchedWrites(int count) {
    std::vector<std::string> lines;
    for (int range = 0; range < count; ++range) {
        lines.push_back(writeLine(range, 1.0, 0.0));
    }
    return lines;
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
