#include "Console.h"

#include <atomic>
#include <csignal>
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
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGPIPE, &action, nullptr);
}

} // namespace tarnwick::platform
