// check: a calibration file, or a fleet file and every file it names, read
// and converted as write would send them; no device.
#include "Commands.h"
#include "PrintableText.h"
#include "RangeTable.h"
#include "SingleDevice.h"

#include <algorithm>
#include <string>

namespace tarnwick {

namespace {

// After the table: how many ranges the file gives, and which it leaves.
std::string readyText(const Report& report) {
    std::string output = std::to_string(report.values.size()) + " of " +
                         std::to_string(RangeCount) + " ranges ready to write";
    std::string missing;
    for (std::int32_t range = 0; range < RangeCount; ++range) {
        if (std::none_of(report.values.begin(), report.values.end(),
                         [&](const RangeValues& values) { return values.range == range; })) {
            missing += (missing.empty() ? "" : ", ") + std::to_string(range);
        }
    }
    return output +
           (missing.empty() ? ".\n" : "; not in the file, left as they are: " + missing + ".\n");
}

} // namespace

int runCheck(const Invocation& invocation) {
    if (invocation.fleet) {
        return runFleetCommand("check", *invocation.fleet, invocation.jobs, invocation);
    }
    Report report = startReport(invocation);
    readCalibration(report, invocation);
    return finishReport(report, invocation,
                        report.outcome == Outcome::Checked ? readyText(report) : std::string());
}

int runFleetCheck(const Fleet& fleet) {
    std::string output;
    for (const FleetDevice& device : fleet.devices) {
        output += printableText(device.name) + "  " + printableText(device.host) + "  " +
                  printableText(device.file) + "  " + std::to_string(device.values.size()) +
                  " of " + std::to_string(RangeCount) + " ranges\n";
    }
    output += std::to_string(fleet.devices.size()) +
              (fleet.devices.size() == 1 ? " device" : " devices") + " ready to write.\n";
    return finish(output);
}

} // namespace tarnwick
