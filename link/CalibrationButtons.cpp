#include "CalibrationButtons.h"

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
        for (const CalibrationRow& row : readCalibrationFile(path).rows) {
            setRow(row);
        }
    });
}

} // namespace tarnwick
