/*
 * Starts a program with posix_spawn, its output sent to files where asked, and turns the way it
 * ended into one int. runProcess hands the new pid to a blocking wait, or to a polling one when
 * there is a timeout, and both pass what waitpid reports through exitStatusOf. A successful wait
 * reaps the child, so its pid must not be waited for again.
 */
#include "ProcessRun.h"

#include "ArgumentVector.h"
#include "ProcessStatus.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace tarnwick {

int runProcess(const std::string& program, const std::vector<std::string>& args,
               const ProcessOutputs& outputs, std::optional<std::chrono::milliseconds> timeout) {
    const ArgumentVector argv(program, args);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child opens the file itself, emptying an existing one; without a path it keeps this
    // process's stream.
    if (outputs.out) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputs.out->c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    if (outputs.err) {
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, outputs.err->c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, argv.program(), &actions, nullptr, argv.data(), environ);
    // Freed before the check, so that the throw below does not leak them.
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        throw std::runtime_error("cannot start " + program);
    }
    if (!timeout) {
        // Woken by the end itself, so that a benchmark's time holds no polling.
        return waitForExit(pid);
    }
    return waitForExitWithin(pid, *timeout);
}

int exitStatusOf(int waitStatus) {
    if (WIFEXITED(waitStatus)) {
        return WEXITSTATUS(waitStatus);
    }
    if (WIFSIGNALED(waitStatus)) {
        // SIGKILL is 9, so a killed process gives 137.
        return 128 + WTERMSIG(waitStatus);
    }
    return -1;
}

int waitForExit(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return exitStatusOf(status);
}

int waitForExitWithin(pid_t pid, std::chrono::milliseconds timeout) {
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        // Checked after waitpid, so a child that has already ended keeps its own status even when
        // the timeout is zero.
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return exitStatusOf(status);
}

unsigned long currentProcessId() {
    return static_cast<unsigned long>(::getpid());
}

} // namespace tarnwick
