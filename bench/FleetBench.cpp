// A fleet in one command against its floor: DEVICES simulated devices (100 by
// default), each its own quorvix-sim, written from one fleet file by one
// `tarnwick-cli write --fleet` process, at --jobs 1 and at --jobs 8. Floor: a
// minimal C client process (FleetFloor.c) that makes the same connects and
// the same eight writes per device through the device library, with as many
// threads. Every device delays its greeting and each reply, as a device on a
// network does, so that the run is waiting and parallelism shows on two cores.
// The four runs alternate their order round by round, so that load from
// elsewhere hits figure and floor alike.
//
//   tarnwick-bench-fleet [DEVICES]
#include "ProcessRun.h"
#include "SimulatedDevice.h"
#include "TableRow.h"
#include "TimedRun.h"

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarnwick::bench {

namespace {

constexpr long DefaultDevices = 100;
constexpr int Rounds = 3;
constexpr int DeviceDelayMs = 5;

int run(int argc, char** argv) {
    const long devices =
        countArgument(argc, argv, DefaultDevices, "tarnwick-bench-fleet [DEVICES]");
    std::vector<std::unique_ptr<SimulatedDevice>> sims;
    std::vector<std::string> hosts;
    for (long device = 0; device < devices; ++device) {
        sims.push_back(std::make_unique<SimulatedDevice>(
            std::vector<std::string>{"--delay-ms", std::to_string(DeviceDelayMs)},
            DeviceSetup::withOutputToFile()));
        hosts.push_back(sims.back()->hostText());
    }

    const TemporaryFolder folder("tarnwick-bench-fleet");
    {
        std::ifstream sample(SAMPLE_FILE, std::ios::binary);
        std::ofstream(folder.path() / "sample.csv", std::ios::binary) << sample.rdbuf();
    }
    const std::filesystem::path fleet = folder.path() / "fleet.csv";
    {
        std::ofstream out(fleet, std::ios::binary);
        out << "device,host,file\n";
        for (long device = 0; device < devices; ++device) {
            out << "bench-" << device << "," << hosts[static_cast<std::size_t>(device)]
                << ",sample.csv\n";
        }
    }

    constexpr std::array<int, 2> jobSettings = {1, 8};
    // Per setting: the command line's runs and the floor's.
    std::array<std::vector<double>, 2> cliTimes;
    std::array<std::vector<double>, 2> floorTimes;
    for (int round = 0; round < Rounds; ++round) {
        for (std::size_t step = 0; step < 4; ++step) {
            // Rotates which of the four goes first from round to round.
            const std::size_t which = (step + static_cast<std::size_t>(round)) % 4;
            const std::size_t setting = which / 2;
            const std::string jobs = std::to_string(jobSettings[setting]);
            if (which % 2 == 0) {
                cliTimes[setting].push_back(timedRun(
                    {TARNWICK_CLI_PATH, "write", "--fleet", fleet.string(), "--jobs", jobs}));
            } else {
                std::vector<std::string> floor = {FLOOR_PATH, jobs};
                floor.insert(floor.end(), hosts.begin(), hosts.end());
                floorTimes[setting].push_back(timedRun(floor));
            }
        }
    }

    const std::string count = std::to_string(devices);
    const std::string delay = std::to_string(DeviceDelayMs);
    for (std::size_t setting = 0; setting < jobSettings.size(); ++setting) {
        const std::string jobs = std::to_string(jobSettings[setting]);
        printRow(
            {count + " devices from one fleet file, tarnwick-cli write --fleet --jobs " + jobs +
                 ", devices replying after " + delay + " ms (floor: a minimal C client process, " +
                 jobs + (jobSettings[setting] == 1 ? " thread" : " threads") +
                 ", same connects and writes)",
             median(cliTimes[setting]), median(floorTimes[setting]), "ms", Goal::RatioAtMost, 1.2});
    }
    // A speed-up of at least 4 is a ratio of at most a quarter.
    printRow({count + " devices from one fleet file, tarnwick-cli --jobs 8 (floor: --jobs 1; " +
                  "goal: 4 times faster)",
              median(cliTimes[1]), median(cliTimes[0]), "ms", Goal::RatioAtMost, 0.25});
    return 0;
}

} // namespace

} // namespace tarnwick::bench

int main(int argc, char** argv) {
    return tarnwick::bench::runProgram("tarnwick-bench-fleet", tarnwick::bench::run, argc, argv);
}
