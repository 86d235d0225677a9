/*
 * Runs each window action on the calibration link through one shared guard, which shows a
 * std::exception on the error display and lets the click return normally.
 */
#include "CalibrationButtons.h"

#include "WindowEntries.h"

namespace tarnwick {

template <typename Procedure> void CalibrationButtons::run(Procedure procedure) {
    try {
        procedure();
    } catch (const std::exception& error) {
        errors_.showError(error);
    }
}

void CalibrationButtons::ConnectButtonClick() {
    run([this] { link_.connect(); });
}

void CalibrationButtons::DisconnectButtonClick() {
    run([this] { link_.disconnect(); });
}

void CalibrationButtons::Button1Click() {
    run([this] { link_.update(); });
}

void CalibrationButtons::openCalibrationFile(
    const std::string& path, const std::function<void(const CalibrationRow&)>& setRow) {
    run([&] {
        const CalibrationFile file = readCalibrationFile(path);
        // windowEntries finishes before the first setRow; should setRow itself throw, the rows
        // already set stay.
        for (const CalibrationRow& row : windowEntries(file, link_.decimalSeparator())) {
            setRow(row);
        }
    });
}

} // namespace tarnwick
