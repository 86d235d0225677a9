/*
 * Starts the simulator as a child process and learns its port from the first line it prints. The
 * child is told to listen on port 0, so the system picks a free port and the real number is known
 * only from that output. The constructor polls the output file until the line is complete, and
 * returns only with a usable port. From then on the object owns the child, which the destructor
 * stops and reaps.
 */
#include "SimProcess.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace tarnwick::bench {

namespace {

constexpr std::string_view ListeningPrefix = "listening on ";
constexpr auto StartTimeout = std::chrono::seconds(5);

std::runtime_error systemError(const std::string& what, int code) {
    return std::runtime_error(what + ": " + std::strerror(code));
}

// The device prints a line for every write it answers. Its output goes to an
// unlinked temporary file rather than a pipe: a pipe would need a reader
// thread in this process, woken once per round trip, which is noise in the
// very figures being measured.
int openOutputFile() {
    const char* dir = std::getenv("TMPDIR");
    std::string path =
        std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/tarnwick-bench-sim-XXXXXX";
    const int fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0) {
        throw systemError("cannot create " + path, errno);
    }
    ::unlink(path.c_str());
    // The name is gone but the file lives on for as long as a descriptor is open, so nothing is
    // left to remove after a crash.
    return fd;
}

// The port of a "listening on 127.0.0.1:PORT" line, or 0.
std::uint16_t listeningPort(std::string_view output) {
    // Without a newline the line may be half written, and a cut port such as 401 for 40123 would
    // pass as a number. 0 tells the caller to look again.
    const auto newline = output.find('\n');
    if (newline == std::string_view::npos || !output.starts_with(ListeningPrefix)) {
        return 0;
    }
    const std::string_view line = output.substr(0, newline);
    const auto colon = line.rfind(':');
    std::uint16_t port = 0;
    const auto* first = line.data() + colon + 1;
    const auto* last = line.data() + line.size();
    const auto [end, error] = std::from_chars(first, last, port);
    // The digits must reach the end of the line, and a number above 65535 does not fit the type
    // and gives 0.
    return error == std::errc{} && end == last ? port : 0;
}

} // namespace

SimProcess::SimProcess() {
    const int out = openOutputFile();
    std::string program = QUORVIX_SIM_PATH;
    std::string listen = "--listen";
    std::string address = "127.0.0.1:0";
    char* argv[] = {program.data(), listen.data(), address.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copy made as standard output stays open in the child, while the original is
    // close-on-exec.
    posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    const int status = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error code and need not set errno.
    if (status != 0) {
        ::close(out);
        throw systemError("cannot start " + program, status);
    }

    const auto deadline = std::chrono::steady_clock::now() + StartTimeout;
    char buffer[256];
    while (port_ == 0 && std::chrono::steady_clock::now() < deadline) {
        // Parent and child share one file offset. pread() leaves it alone, where read() would move
        // the place at which the child writes next.
        const ssize_t n = ::pread(out, buffer, sizeof buffer, 0);
        if (n > 0) {
            port_ = listeningPort(std::string_view(buffer, static_cast<std::size_t>(n)));
        }
        if (port_ == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    ::close(out);
    // The destructor will not run after this throw, so the child is killed and reaped here.
    if (port_ == 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        throw std::runtime_error(program + " did not start listening");
    }
    hostText_ = "127.0.0.1:" + std::to_string(port_);
}

SimProcess::~SimProcess() {
    ::kill(pid_, SIGTERM);
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
}

} // namespace tarnwick::bench
