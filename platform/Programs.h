// Running another program to its end: its arguments handed over as a vector
// (never through a shell, so no character in them means anything more), its
// standard input read from a file, and what it prints kept.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick::platform {

struct ProgramRun {
    bool started = false;
    std::uint32_t error = 0; // the system's reason when it could not start
    int exitStatus = -1;     // its exit status; -1 when a signal ended it
    std::string output;      // standard output and standard error as they came
};

// Runs `program` (a path, or a name looked up in the PATH) with `arguments`
// after its own name, its standard input from the file at `input` (none: an
// empty input), and waits for it.
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::optional<std::string>& input = std::nullopt);

// The OpenSSH key tool that signs and checks records: the program named by
// the environment variable TARNWICK_SSH_KEYGEN when it is set, else the
// system's own (ssh-keygen from the PATH on Linux; on Windows ssh-keygen.exe
// from the PATH, else the one in System32\OpenSSH).
std::string sshKeygenProgram();

} // namespace tarnwick::platform
