// A device's report built as a run builds it, from a calibration file's text
// and the results the device gave, with no device: what the unit tests of the
// report, the record reader and compare start from.
#pragma once

#include "CalibrationFile.h"
#include "Commands.h"
#include "Report.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick {

// `results` holds one result per range sent, in the file's order; none: a
// check, which never wrote.
inline Report reportOf(const std::string& csv,
                       const std::optional<std::vector<std::uint32_t>>& results,
                       const std::string& device, const std::string& startTime) {
    const CalibrationFile file = parseCalibrationFile(csv, "bench.csv");
    Report report;
    report.command = results ? "write" : "check";
    report.file = "bench.csv";
    report.host = "192.0.2.7";
    report.time = startTime;
    report.rows = file.rows;
    report.values = prepareRanges(file);
    report.facts.device = device;
    report.facts.operatorName = "A. Lind";
    report.facts.machine = "bench-1";
    report.facts.startTime = startTime;
    report.facts.endTime = startTime;
    if (results) {
        report.connection = ConnectOutcome{1, 0};
        report.update.emplace();
        for (std::size_t i = 0; i < results->size(); ++i) {
            report.update->record(report.values.at(i), results->at(i));
        }
        report.outcome = outcomeOf(*report.update);
    }
    return report;
}

} // namespace tarnwick
