// Starting a program as a process of its own, for the tests and benchmarks
// that run a program as a user or a script would. One file per system below,
// in posix/ and windows/.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick {

struct ProcessOutputs {
    // Where standard output and standard error go: a file, created or
    // truncated; none leaves the stream as this process has it.
    std::optional<std::filesystem::path> out;
    std::optional<std::filesystem::path> err;
};

// Runs `program` with `args` to its end and returns its exit status (on
// Linux, 128 + the signal that ended it). After `timeout`, when one is given,
// the process is killed and its status is that of the kill. Throws
// std::runtime_error when it cannot be started.
int runProcess(const std::string& program, const std::vector<std::string>& args,
               const ProcessOutputs& outputs,
               std::optional<std::chrono::milliseconds> timeout = std::nullopt);

// The number of this process, for names that no other process picks.
unsigned long currentProcessId();

} // namespace tarnwick
