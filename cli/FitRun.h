// A sheet of readings fitted through the constants in place and decided
// under the tolerances: what fit shows, and what write --readings puts into
// the device's record beside what it wrote.
#pragma once

#include "Fit.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick {

struct FitFiles {
    std::string readings;
    std::string inDevice; // a calibration file, or a device's record (.json)
    std::optional<std::string> tolerances;
};

class FitRun {
public:
    // Reads the files and fits every range with as-found points. Throws
    // MessageError, naming the file and the line, for anything wrong.
    explicit FitRun(const FitFiles& files);
    ~FitRun();
    FitRun(const FitRun&) = delete;
    FitRun& operator=(const FitRun&) = delete;

    const std::vector<RangeFit>& fits() const;
    // For people: the constants in place and fitted, the points, the decisions.
    std::string text() const;
    // fit --json's document, naming the calibration file written, if any.
    std::string json(const std::optional<std::string>& output) const;
    // The record's "calibration" object: the same, with the files' SHA-256.
    std::string recordJson() const;

    struct Data;

private:
    std::unique_ptr<Data> data_;
};

// A calibration-file text that the window's conversion turns into exactly
// `value`: its shortest text, checked; none when it does not.
std::optional<std::string> calibrationText(double value);

} // namespace tarnwick
