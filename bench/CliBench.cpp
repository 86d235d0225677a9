// tarnwick-cli against its floor: calibrating DEVICES devices in a row (100
// by default), one `tarnwick-cli write` process each, beside as many runs of
// a minimal client process (CliFloor.cpp) that makes the same connection and
// the same eight round trips. Process start is in both. The two alternate,
// one of each per device, against one simulated device, so that load from
// elsewhere hits both alike.
//
//   tarnwick-bench-cli [DEVICES]
#include "ProcessRun.h"
#include "SimulatedDevice.h"
#include "TableRow.h"
#include "TimedRun.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarnwick::bench {

namespace {

constexpr long DefaultDevices = 100;

int run(int argc, char** argv) {
    const long devices = countArgument(argc, argv, DefaultDevices, "tarnwick-bench-cli [DEVICES]");
    SimulatedDevice sim({}, DeviceSetup::withOutputToFile());
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() /
        ("tarnwick-bench-cli-" + std::to_string(currentProcessId()) + ".csv");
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
