// Resident memory of a process that has run many Updates, against the same
// process after its first: the link and the library must not keep anything
// per write. Usage: tarnwick-bench-memory [UPDATES], 10000 by default.
#include "CalibrationLink.h"
#include "ProcessResources.h"
#include "RecordingWindow.h"
#include "SimulatedDevice.h"
#include "TableRow.h"

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>

namespace tarnwick::bench {

namespace {

constexpr long DefaultUpdates = 10000;
constexpr double BytesPerMiB = 1024.0 * 1024.0;

double residentMiB() {
    return static_cast<double>(residentBytes()) / BytesPerMiB;
}

// 10000 as "10,000".
std::string grouped(long count) {
    std::string digits = std::to_string(count);
    for (auto i = static_cast<long>(digits.size()) - 3; i > 0; i -= 3) {
        digits.insert(static_cast<std::size_t>(i), 1, ',');
    }
    return digits;
}

void requireSuccess(const RecordingWindow& window) {
    if (window.status != "Tarnwick") {
        throw std::runtime_error("Update failed: " + window.status);
    }
}

int run(int argc, char** argv) {
    const long updates =
        countArgument(argc, argv, DefaultUpdates, "tarnwick-bench-memory [UPDATES]");
    const SimulatedDevice sim({}, DeviceSetup::withOutputToFile());
    // Recording would keep a line per call: exactly the growth this measures.
    RecordingWindow window(sim.hostText());
    window.recordCalls = false;
    CalibrationLink link(window);
    link.connect();
    if (link.deviceHandle() == 0) {
        throw std::runtime_error("Connect failed: " + window.status);
    }
    link.update();
    requireSuccess(window);
    const double afterFirst = residentMiB();
    for (long i = 1; i < updates; ++i) {
        link.update();
    }
    requireSuccess(window);
    const double afterAll = residentMiB();
    link.disconnect();

    const std::string figure =
        "Resident memory after " + grouped(updates) + " Updates (floor: after the first)";
    printRow({figure, afterAll, afterFirst, "MiB", Goal::GrowthBelow, 1.0});
    return 0;
}

} // namespace

} // namespace tarnwick::bench

int main(int argc, char** argv) {
    return tarnwick::bench::runProgram("tarnwick-bench-memory", tarnwick::bench::run, argc, argv);
}
