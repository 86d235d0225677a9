/*
 * Tells whether standard error is a terminal, and turns Ctrl+C into a flag that the program polls.
 * After catchInterrupt, SIGINT no longer ends the process: the handler only sets the flag, which
 * is never cleared again.
 */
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
    ::sigaction(SIGINT, &action, nullptr);
}

bool interruptRequested() {
    return interrupted.load();
}

} // namespace tarnwick::platform
