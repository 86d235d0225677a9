/*
 * Times a child process from just before its launch until runProcess returns, and ties a scratch
 * folder to an object's lifetime.
 */
#include "TimedRun.h"

#include "ProcessRun.h"

#include <chrono>
#include <optional>
#include <stdexcept>

namespace tarnwick::bench {

double timedRun(std::vector<std::string> args) {
    // Copied, since the erase below shifts the arguments down; `args` must not be empty.
    const std::string program = args.front();
    args.erase(args.begin());
    const auto start = std::chrono::steady_clock::now();
    const int status = runProcess(program, args, {"/dev/null", std::nullopt});
    const std::chrono::duration<double, std::milli> elapsed =
        std::chrono::steady_clock::now() - start;
    if (status != 0) {
        throw std::runtime_error(program + " ended with status " + std::to_string(status));
    }
    return elapsed.count();
}

TemporaryFolder::TemporaryFolder(const std::string& prefix)
    : path_(std::filesystem::temp_directory_path() /
            (prefix + "-" + std::to_string(currentProcessId()))) {
    std::filesystem::create_directories(path_);
}

TemporaryFolder::~TemporaryFolder() {
    // Takes a filesystem failure as a code, so that it does not throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

} // namespace tarnwick::bench
