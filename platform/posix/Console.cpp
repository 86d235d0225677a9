#include "Console.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace tarnwick::platform {

namespace {

std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

extern "C" void onInterrupt(int) {
    interrupted.store(true);
}

} // namespace

bool standardErrorIsTerminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

void catchInterrupt() {
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    // A device call under way resumes and finishes its range.
    action.sa_flags = SA_RESTART;
    // A closed terminal (SIGHUP) and a polite kill (SIGTERM) stop the run as
    // Ctrl+C does: what the devices got is still recorded.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        ::sigaction(signal, &action, nullptr);
    }
}

bool interruptRequested() {
    return interrupted.load();
}

void keepRunningWhenOutputCloses() {
    // A standard stream closed by the caller (>&-) is held by a descriptor
    // that refuses writes: a record or a device's connection opened later
    // would take its number, and the report would go into it.
    for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(stream, F_GETFD) < 0 && errno == EBADF) {
            const int held = ::open("/dev/null", O_RDONLY);
            if (held >= 0 && held != stream) {
                ::dup2(held, stream);
                ::close(held);
            }
        }
    }
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGPIPE, &action, nullptr);
}

} // namespace tarnwick::platform
