// tarnwick-cli against its floor: calibrating DEVICES devices in a row (100
// by default), one `tarnwick-cli write` process each, beside as many runs of
// a minimal client process (CliFloor.cpp) that makes the same connection and
// the same eight round trips. Process start is in both. The two alternate,
// one of each per device, against one simulated device, so that load from
// elsewhere hits both alike.
//
//   tarnwick-bench-cli [DEVICES]
#include "SimulatedDevice.h"
#include "TableRow.h"

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace tarnwick::bench {

namespace {

constexpr long DefaultDevices = 100;

// Runs `args` to its end with its output discarded; returns its wall time in
// milliseconds. Throws when it does not end with status 0.
double timedRun(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        throw std::runtime_error("cannot start " + args[0]);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
    }
    const std::chrono::duration<double, std::milli> elapsed =
        std::chrono::steady_clock::now() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error(args[0] + " did not succeed");
    }
    return elapsed.count();
}

int run(int argc, char** argv) {
    const long devices = countArgument(argc, argv, DefaultDevices, "tarnwick-bench-cli [DEVICES]");
    SimulatedDevice sim({}, DeviceSetup::withOutputToFile());
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() /
        ("tarnwick-bench-cli-" + std::to_string(::getpid()) + ".csv");
    {
        std::ifstream sample(SAMPLE_FILE, std::ios::binary);
        std::ofstream(file, std::ios::binary) << sample.rdbuf();
    }
    const std::vector<std::string> cli = {TARNWICK_CLI_PATH, "write", "--host", sim.hostText(),
                                          file.string()};
    const std::vector<std::string> floor = {FLOOR_PATH, std::to_string(sim.port())};
    std::vector<double> cliTimes;
    std::vector<double> floorTimes;
    for (long device = 0; device < devices; ++device) {
        if (device % 2 == 0) {
            cliTimes.push_back(timedRun(cli));
            floorTimes.push_back(timedRun(floor));
        } else {
            floorTimes.push_back(timedRun(floor));
            cliTimes.push_back(timedRun(cli));
        }
    }
    std::filesystem::remove(file);
    const auto total = [](const std::vector<double>& times) {
        return std::accumulate(times.begin(), times.end(), 0.0);
    };
    printRow({std::to_string(devices) +
                  " devices in a row, one tarnwick-cli write each (floor: a minimal client "
                  "process each, connect, 8 raw round trips, close)",
              total(cliTimes), total(floorTimes), "ms", Goal::RatioAtMost, 1.2});
    printRow({"One device with tarnwick-cli write, process start included (floor: the minimal "
              "client process)",
              median(cliTimes), median(floorTimes), "ms", Goal::RatioAtMost, 1.2});
    return 0;
}

} // namespace

} // namespace tarnwick::bench

int main(int argc, char** argv) {
    return tarnwick::bench::runProgram("tarnwick-bench-cli", tarnwick::bench::run, argc, argv);
}
