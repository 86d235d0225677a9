// device-leash PROGRAM [ARGUMENTS...]
//
// Runs a Linux program for a Windows test under Wine, which can start a Linux
// process but neither read its pipes nor signal it nor learn its exit status.
// The test hands this leash one end of a loopback TCP connection as standard
// input and output. The leash starts PROGRAM and sends its lines over the
// connection, each tagged with where it came from:
//
//   out LINE      a line of PROGRAM's standard output
//   err LINE      a line of its standard error
//   exit STATUS   it has ended: its exit status, or 128 + the ending signal
//
// The test may send "memory", which the leash answers with "memory KIB", the
// program's resident memory (0 once it has ended), and "signal N"; when its
// end of the connection closes, by choice or because the test died, PROGRAM
// gets that signal (SIGTERM unless told otherwise), and SIGKILL if it has not
// ended a few seconds later. The signals go to PROGRAM's whole process group,
// which is its own: a child it started, which may hold its output pipes after
// it ended, goes with it. So no device, and nothing it started, outlives the
// test.
#include "ProcessResources.h"
#include "ProcessStatus.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// How long the program may take to end after its signal before it is killed.
constexpr int StopGraceMs = 5000;

// The connection to the test: Wine hands it over non-blocking, so writing
// waits for room instead of dropping lines.
void tell(std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
        if (n > 0) {
            text.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd writable{STDOUT_FILENO, POLLOUT, 0};
            ::poll(&writable, 1, -1);
        } else if (n < 0 && errno != EINTR) {
            return; // the test is gone; the program is stopped all the same
        }
    }
}

// One of the program's output streams, cut into tagged lines.
struct Stream {
    int fd = -1;
    std::string_view tag;
    std::string pending;

    // Reads what is there; false once the stream has ended.
    bool pump() {
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            return true;
        }
        if (n <= 0) {
            if (!pending.empty()) {
                tell(std::string(tag) + ' ' + pending + '\n');
            }
            ::close(fd);
            fd = -1;
            return false;
        }
        pending.append(buffer, static_cast<std::size_t>(n));
        std::size_t start = 0;
        for (std::size_t newline; (newline = pending.find('\n', start)) != std::string::npos;
             start = newline + 1) {
            tell(std::string(tag) + ' ' + pending.substr(start, newline + 1 - start));
        }
        pending.erase(0, start);
        return true;
    }
};

pid_t spawn(char** argv, int out, int err) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err, STDERR_FILENO);
    // The program must see the stopping signals as a normal program would,
    // whatever Wine left blocked or ignored.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal : {SIGINT, SIGTERM, SIGPIPE, SIGHUP}) {
        sigaddset(&defaults, signal);
    }
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // A process group of its own, led by the program, so that stopping it
    // reaches whatever it started and nothing else.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                              POSIX_SPAWN_SETPGROUP);
    pid_t pid = -1;
    const int failed = ::posix_spawn(&pid, argv[0], &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return failed == 0 ? pid : -1;
}

} // namespace

int main(int argc, char** argv) {
    // A test that has gone must not end the leash before it stops the program.
    std::signal(SIGPIPE, SIG_IGN);
    if (argc < 2) {
        tell("err usage: device-leash PROGRAM [ARGUMENTS...]\nexit 2\n");
        return 2;
    }
    int outPipe[2];
    int errPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) {
        tell("err device-leash: no pipe\nexit 1\n");
        return 1;
    }
    const pid_t pid = spawn(argv + 1, outPipe[1], errPipe[1]);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    if (pid < 0) {
        tell(std::string("err device-leash: cannot start ") + argv[1] + "\nexit 127\n");
        return 127;
    }

    Stream streams[] = {{outPipe[0], "out", {}}, {errPipe[0], "err", {}}};
    int stopSignal = SIGTERM;
    std::string request;
    bool testHolds = true;
    int open = 2;
    auto killAt = std::chrono::steady_clock::time_point::max();
    while (open > 0) {
        pollfd fds[3] = {{streams[0].fd, POLLIN, 0},
                         {streams[1].fd, POLLIN, 0},
                         {testHolds ? STDIN_FILENO : -1, POLLIN, 0}};
        int timeout = -1;
        if (killAt != std::chrono::steady_clock::time_point::max()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                killAt - std::chrono::steady_clock::now());
            timeout = static_cast<int>(std::max<long long>(0, left.count()));
        }
        if (::poll(fds, 3, timeout) == 0) {
            ::kill(-pid, SIGKILL);
            killAt = std::chrono::steady_clock::time_point::max();
            continue;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].revents != 0 && !streams[i].pump()) {
                --open;
            }
        }
        if (fds[2].revents == 0) {
            continue;
        }
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n > 0) {
            request.append(buffer, static_cast<std::size_t>(n));
            for (std::size_t newline; (newline = request.find('\n')) != std::string::npos;
                 request.erase(0, newline + 1)) {
                constexpr std::string_view Signal = "signal ";
                if (request.starts_with(Signal)) {
                    std::from_chars(request.data() + Signal.size(), request.data() + newline,
                                    stopSignal);
                } else if (std::string_view(request.data(), newline) == "memory") {
                    tell("memory " + std::to_string(tarnwick::residentKiBOf(pid)) + '\n');
                }
            }
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            testHolds = false;
            ::kill(-pid, stopSignal);
            killAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(StopGraceMs);
        }
    }
    tell("exit " + std::to_string(tarnwick::waitForExit(pid)) + '\n');
    return 0;
}
