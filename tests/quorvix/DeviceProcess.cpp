/*
 * Runs the simulator as a child process with its standard output and standard error on two pipes.
 * The constructor forks, executes and waits for the listening line, from which it takes the port,
 * so a finished object has a device to connect to. Output read beyond the wanted lines waits in
 * pendingOutput_ for the next readLines call. After discardOutput a background thread owns the
 * output descriptor and reads until the pipe ends, so the destructor ends the child before it
 * joins that thread.
 */
#include "DeviceProcess.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarnwick {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view ListeningPrefix = "listening on ";
constexpr auto StartTimeout = std::chrono::seconds(5);

// Folds a wait status into one number as shells do: death by SIGKILL (9) gives 137, a normal exit
// with 3 gives 3.
int decodeStatus(int status) {
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

// Rounds up, so 0.4 ms left gives 1 instead of a busy poll. A deadline in the past gives 0,
// because poll takes a negative number as no limit.
int msLeft(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

} // namespace

DeviceProcess::DeviceProcess(const Options& options) {
    int out[2];
    int err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        throw std::runtime_error(std::string("pipe2: ") + std::strerror(errno));
    }
    if (options.outputPipeBytes > 0) {
        ::fcntl(out[0], F_SETPIPE_SZ, options.outputPipeBytes);
    }
    std::vector<std::string> args{QUORVIX_SIM_PATH, "--listen", "127.0.0.1:0"};
    args.insert(args.end(), options.args.begin(), options.args.end());
    std::vector<char*> argv;
    // Built before the fork, since allocating in the child is not async-signal-safe. The pointers
    // lead into args, which must not change until exec.
    for (auto& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    pid_ = ::fork();
    if (pid_ == 0) {
        // Only async-signal-safe calls from here to exec.
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        if (options.descriptorLimit) {
            const rlimit limit{*options.descriptorLimit, *options.descriptorLimit};
            ::setrlimit(RLIMIT_NOFILE, &limit);
        }
        // Blocked and ignored signals survive exec, so without this reset a SIGTERM from stop
        // could have no effect.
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
    ::close(out[1]);
    ::close(err[1]);
    out_ = out[0];
    err_ = err[0];
    ::fcntl(err_, F_SETFL, O_NONBLOCK);
    if (pid_ < 0) {
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    }

    const auto lines =
        readLines(1, std::chrono::duration_cast<std::chrono::milliseconds>(StartTimeout));
    if (lines.empty() || !lines[0].starts_with(ListeningPrefix)) {
        // The destructor does not run when this constructor throws, so the child is ended here,
        // and before errors() collects its last words.
        stop(SIGKILL, std::chrono::seconds(1));
        throw std::runtime_error("quorvix-sim did not start listening: " + errors());
    }
    const auto colon = lines[0].rfind(':');
    unsigned port = 0;
    std::from_chars(lines[0].data() + colon + 1, lines[0].data() + lines[0].size(), port);
    port_ = static_cast<std::uint16_t>(port);
}

DeviceProcess::DeviceProcess()
    : DeviceProcess(Options{}) {}

DeviceProcess::~DeviceProcess() {
    stop(SIGKILL, std::chrono::seconds(5));
    if (discarder_.joinable()) {
        discarder_.join();
    }
    // After discardOutput this is -1, and the thread closes the descriptor itself.
    if (out_ >= 0) {
        ::close(out_);
    }
    ::close(err_);
}

std::size_t DeviceProcess::unreadOutputBytes() const {
    int bytes = 0;
    ::ioctl(out_, FIONREAD, &bytes);
    return static_cast<std::size_t>(bytes);
}

std::vector<std::string> DeviceProcess::readLines(std::size_t count,
                                                  std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    std::vector<std::string> lines;
    while (lines.size() < count) {
        // Buffered lines are served before polling, so one read that brought three lines can
        // satisfy three calls, even with no time left.
        const auto newline = pendingOutput_.find('\n');
        if (newline != std::string::npos) {
            lines.push_back(pendingOutput_.substr(0, newline));
            pendingOutput_.erase(0, newline + 1);
            continue;
        }
        pollfd entry{out_, POLLIN, 0};
        // Time-out, failure and end of output all return the lines so far; an unfinished line
        // stays buffered.
        if (::poll(&entry, 1, msLeft(deadline)) <= 0) {
            break;
        }
        char buffer[4096];
        const ssize_t n = ::read(out_, buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        pendingOutput_.append(buffer, static_cast<std::size_t>(n));
    }
    return lines;
}

void DeviceProcess::discardOutput() {
    const int fd = out_;
    out_ = -1;
    discarder_ = std::thread([fd] {
        char buffer[4096];
        while (::read(fd, buffer, sizeof buffer) > 0) {
        }
        ::close(fd);
    });
}

std::string DeviceProcess::errors() {
    char buffer[4096];
    ssize_t n = 0;
    // The descriptor is non-blocking, so an empty pipe ends the loop instead of holding up the
    // test.
    while ((n = ::read(err_, buffer, sizeof buffer)) > 0) {
        errors_.append(buffer, static_cast<std::size_t>(n));
    }
    return errors_;
}

std::size_t DeviceProcess::residentKiB() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            std::size_t kib = 0;
            status >> kib;
            return kib;
        }
    }
    return 0;
}

std::optional<int> DeviceProcess::stop(int signal, std::chrono::milliseconds timeout) {
    if (pid_ <= 0) {
        return std::nullopt;
    }
    ::kill(pid_, signal);
    const auto deadline = Clock::now() + timeout;
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            // Forgetting the reaped id turns later calls, the destructor's included, into no-ops
            // and keeps signals from a process that reuses the number.
            pid_ = -1;
            return decodeStatus(status);
        }
        if (Clock::now() >= deadline) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ::kill(pid_, SIGKILL);
    // SIGKILL cannot be caught or ignored, so this wait may block; it also reaps the child.
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return std::nullopt;
}

} // namespace tarnwick
