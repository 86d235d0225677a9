// A fleet written with a sheet of readings per device against the same fleet
// without them: DEVICES simulated devices (100 by default), one
// `tarnwick-cli write --fleet --jobs 8 --records` process each run, devices
// replying after 5 ms as in the fleet benchmark. With readings, every device
// has a sheet of its own (8 ranges of 11 points), fitted and decided under one
// tolerance file before any device is touched, and the fit goes into each
// record; the calibration file written and everything else are the same. The
// two runs alternate which goes first from round to round.
//
//   tarnwick-bench-fleet-readings [DEVICES]
#include "ProcessRun.h"
#include "RangeTable.h"
#include "SimulatedDevice.h"
#include "TableRow.h"
#include "TimedRun.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace tarnwick::bench {

namespace {

constexpr long DefaultDevices = 100;
constexpr int Rounds = 5;
constexpr int DeviceDelayMs = 5;
constexpr int PointsPerRange = 11;

namespace fs = std::filesystem;

// Micro-volts as a decimal text in volts, exact.
std::string voltsText(long microvolts) {
    const long magnitude = microvolts < 0 ? -microvolts : microvolts;
    char text[32];
    std::snprintf(text, sizeof text, "%s%ld.%06ld", microvolts < 0 ? "-" : "", magnitude / 1000000,
                  magnitude % 1000000);
    return text;
}

// Eleven points across each range, a few micro-volts off in a way of the
// device's own, so that no two sheets are alike.
std::string sheetText(long device) {
    std::string text = "range,phase,reference,reading\n";
    for (std::int32_t range = 0; range < RangeCount; ++range) {
        const RangeLimits limits = RangeLimitTable[static_cast<std::size_t>(range)];
        for (long i = 0; i < PointsPerRange; ++i) {
            const long reference =
                limits.lower * 1000000L + i * (limits.upper - limits.lower) * 100000L;
            const long off =
                (range + 1) * 37 * i + 13 * ((i + device) * i % 7) - 50 - device + reference / 997;
            text += std::to_string(range) + ",as-found," + voltsText(reference) + "," +
                    voltsText(reference + off) + "\n";
        }
    }
    return text;
}

void writeFile(const fs::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

int run(int argc, char** argv) {
    const long devices =
        countArgument(argc, argv, DefaultDevices, "tarnwick-bench-fleet-readings [DEVICES]");
    std::vector<std::unique_ptr<SimulatedDevice>> sims;
    for (long device = 0; device < devices; ++device) {
        sims.push_back(std::make_unique<SimulatedDevice>(
            std::vector<std::string>{"--delay-ms", std::to_string(DeviceDelayMs)},
            DeviceSetup::withOutputToFile()));
    }

    const TemporaryFolder folder("tarnwick-bench-fleet-readings");
    {
        std::ifstream sample(SAMPLE_FILE, std::ios::binary);
        std::ofstream(folder.path() / "sample.csv", std::ios::binary) << sample.rdbuf();
    }
    std::string limits = "range,ofReading,ofFullScale,absolute,uncertainty,rule\n";
    for (std::int32_t range = 0; range < RangeCount; ++range) {
        limits += std::to_string(range) + ",0.01,0.005,0,0.00005,guard-band\n";
    }
    writeFile(folder.path() / "limits.csv", limits);
    std::string plain = "device,host,file\n";
    std::string withReadings = "device,host,file,readings,in-device\n";
    for (long device = 0; device < devices; ++device) {
        const std::string name = "bench-" + std::to_string(device);
        const std::string row =
            name + "," + sims[static_cast<std::size_t>(device)]->hostText() + ",sample.csv";
        plain += row + "\n";
        withReadings += row + "," + name + "-sheet.csv,sample.csv\n";
        writeFile(folder.path() / (name + "-sheet.csv"), sheetText(device));
    }
    writeFile(folder.path() / "plain.csv", plain);
    writeFile(folder.path() / "readings.csv", withReadings);

    std::vector<double> readingsTimes;
    std::vector<double> plainTimes;
    int runs = 0;
    const auto timed = [&](bool readings) {
        // A records folder of its own for each run, so that no run finds
        // another's records.
        const fs::path records = folder.path() / ("records-" + std::to_string(runs++));
        fs::create_directories(records);
        std::vector<std::string> args = {
            TARNWICK_CLI_PATH, "write",
            "--fleet",         (folder.path() / (readings ? "readings.csv" : "plain.csv")).string(),
            "--jobs",          "8",
            "--records",       records.string()};
        if (readings) {
            args.insert(args.end(), {"--tolerances", (folder.path() / "limits.csv").string()});
        }
        (readings ? readingsTimes : plainTimes).push_back(timedRun(args));
        fs::remove_all(records);
    };
    for (int round = 0; round < Rounds; ++round) {
        timed(round % 2 == 0);
        timed(round % 2 != 0);
    }

    const std::string count = std::to_string(devices);
    printRow({count + " devices from one fleet file with a sheet of readings each (8 ranges × " +
                  std::to_string(PointsPerRange) +
                  " points), tarnwick-cli write --fleet --jobs 8 --records, devices replying "
                  "after " +
                  std::to_string(DeviceDelayMs) + " ms (floor: the same fleet without readings)",
              median(readingsTimes), median(plainTimes), "ms", Goal::RatioAtMost, 1.1});
    return 0;
}

} // namespace

} // namespace tarnwick::bench

int main(int argc, char** argv) {
    return tarnwick::bench::runProgram("tarnwick-bench-fleet-readings", tarnwick::bench::run, argc,
                                       argv);
}
