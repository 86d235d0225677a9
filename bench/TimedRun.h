// A program run to its end for a benchmark, its wall time measured with its
// start included.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tarnwick::bench {

// Runs `args` (the program first) to its end with its standard output
// discarded; returns its wall time in milliseconds. Throws when it does not
// end with status 0.
double timedRun(std::vector<std::string> args);

// A folder of its own in the temporary folder, "<prefix>-<process id>",
// removed with everything in it.
class TemporaryFolder {
public:
    explicit TemporaryFolder(const std::string& prefix);
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace tarnwick::bench
