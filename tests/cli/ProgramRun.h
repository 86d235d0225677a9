// Runs tarnwick-cli as a process of its own, as a user or a script would,
// and collects its exit status and both outputs whole.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace tarnwick {

struct ProgramRun {
    int exitStatus = -1; // or 128 + signal on Linux
    std::string out;
    std::string err;

    // The last line of standard output, without its newline.
    std::string lastLine() const;
};

// Runs the tarnwick-cli built with these tests; kills it after `timeout`.
ProgramRun runCli(const std::vector<std::string>& args,
                  std::chrono::milliseconds timeout = std::chrono::seconds(20));
// The same for a copy of it at `program`.
ProgramRun runCliAt(const std::string& program, const std::vector<std::string>& args,
                    std::chrono::milliseconds timeout = std::chrono::seconds(20));

// A file in the test's temporary folder that is removed with the object.
class TemporaryFile {
public:
    TemporaryFile(const std::string& name, const std::string& content);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

} // namespace tarnwick
