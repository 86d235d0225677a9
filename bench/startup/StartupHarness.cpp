// Start-up of the whole program against its twins: each run is a fresh
// process, timed from spawn to exit (it quits at its window's first paint),
// with its peak resident memory from wait4. Runs alternate between the three
// programs, in a rotating order, so that load from elsewhere on the machine
// falls on all of them alike.
//
//   the window  the program's own start: application object, main window
//   twin (a)    the same widgets, texts and font built in code, no logic
//   twin (b)    one empty 272 x 304 window
//
// Usage: tarnwick-bench-startup [ROUNDS], 40 by default. The table's rows go
// to standard output; what the programs print goes to standard error.
#include "TableRow.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace tarnwick::bench {

namespace {

constexpr int DefaultRounds = 40;
// Runs before the measured ones: the font cache and the page cache warm up.
constexpr int WarmUpRounds = 2;

struct Program {
    const char* name;
    std::string path;
    std::vector<double> milliseconds;
    std::vector<double> cpuMilliseconds; // user and system
    std::vector<double> peakMiB;
};

double milliseconds(const timeval& time) {
    return static_cast<double>(time.tv_sec) * 1e3 + static_cast<double>(time.tv_usec) / 1e3;
}

// The harness's environment with the offscreen platform imposed.
std::vector<std::string> childEnvironment() {
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (!std::string_view(*entry).starts_with("QT_QPA_PLATFORM=")) {
            variables.emplace_back(*entry);
        }
    }
    variables.emplace_back("QT_QPA_PLATFORM=offscreen");
    return variables;
}

void runOnce(Program& program, std::vector<std::string>& environment, bool record) {
    std::vector<char*> envp;
    for (auto& variable : environment) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);
    std::string path = program.path;
    char* argv[] = {path.data(), nullptr};

    // Whatever the program prints (Qt's warnings) must not reach the table.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);

    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        throw std::runtime_error("cannot start " + path + ": " + std::strerror(spawned));
    }
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            throw std::runtime_error("wait4: " + std::string(std::strerror(errno)));
        }
    }
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error(path + " did not end at its first paint (status " +
                                 std::to_string(status) + ")");
    }
    if (record) {
        program.milliseconds.push_back(
            std::chrono::duration<double, std::milli>(end - start).count());
        program.cpuMilliseconds.push_back(milliseconds(usage.ru_utime) +
                                          milliseconds(usage.ru_stime));
        program.peakMiB.push_back(static_cast<double>(usage.ru_maxrss) / 1024.0); // KiB
    }
}

int run(int argc, char** argv) {
    const auto rounds = static_cast<int>(
        countArgument(argc, argv, DefaultRounds, "tarnwick-bench-startup [ROUNDS]"));
    std::array<Program, 3> programs{{
        {"the window", STARTUP_MAIN_WINDOW_PATH, {}, {}, {}},
        {"twin (a)", STARTUP_TWIN_WIDGETS_PATH, {}, {}, {}},
        {"twin (b)", STARTUP_TWIN_BARE_PATH, {}, {}, {}},
    }};
    auto environment = childEnvironment();
    for (int round = 0; round < WarmUpRounds + rounds; ++round) {
        for (std::size_t i = 0; i < programs.size(); ++i) {
            auto& program = programs[(i + static_cast<std::size_t>(round)) % programs.size()];
            runOnce(program, environment, round >= WarmUpRounds);
        }
    }

    const Program& window = programs[0];
    const Program& widgets = programs[1];
    const Program& bare = programs[2];
    printRow({"Start-up to first paint (floor: twin a, same widgets without logic)",
              median(window.milliseconds), median(widgets.milliseconds), "ms", Goal::RatioAtMost,
              1.1});
    // Processor time waits for no one else's load: it shows the same cost as
    // the time above, with less noise on a busy machine.
    printRow({"Start-up processor time (floor: twin a)", median(window.cpuMilliseconds),
              median(widgets.cpuMilliseconds), "ms", Goal::None, 0.0});
    printRow({"Start-up peak resident memory (floor: twin a)", median(window.peakMiB),
              median(widgets.peakMiB), "MiB", Goal::RatioAtMost, 1.1});
    printRow({"Start-up to first paint, beside twin b (one empty window)",
              median(window.milliseconds), median(bare.milliseconds), "ms", Goal::None, 0.0});
    printRow({"Start-up peak resident memory, beside twin b", median(window.peakMiB),
              median(bare.peakMiB), "MiB", Goal::None, 0.0});
    return 0;
}

} // namespace

} // namespace tarnwick::bench

int main(int argc, char** argv) {
    return tarnwick::bench::runProgram("tarnwick-bench-startup", tarnwick::bench::run, argc, argv);
}
