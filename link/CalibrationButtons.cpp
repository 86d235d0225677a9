#include "CalibrationButtons.h"

namespace tarnwick {

void CalibrationButtons::ConnectButtonClick() {
    run(&CalibrationLink::connect);
}

void CalibrationButtons::DisconnectButtonClick() {
    run(&CalibrationLink::disconnect);
}

void CalibrationButtons::Button1Click() {
    run(&CalibrationLink::update);
}

void CalibrationButtons::run(void (CalibrationLink::*procedure)()) {
    try {
        (link_.*procedure)();
    } catch (const std::exception& error) {
        errors_.showError(error);
    }
}

} // namespace tarnwick
