// What the Linux programs and fixtures of the tests share about a process
// that has ended: its status as the tests report it.
#pragma once

#include <chrono>
#include <sys/types.h>

namespace tarnwick {

// The exit status of a process that waitpid reported as `waitStatus`, or 128
// + the signal that ended it; -1 when it has not ended.
int exitStatusOf(int waitStatus);

// Waits for `pid` to end, however often a signal interrupts the wait, and
// returns exitStatusOf its status; -1 when it cannot be waited for.
int waitForExit(pid_t pid);

// The same, but after `timeout` the process is killed with SIGKILL and its
// status is that of the kill.
int waitForExitWithin(pid_t pid, std::chrono::milliseconds timeout);

} // namespace tarnwick
