// The main window's three buttons, as both front ends click them: Connect,
// Disconnect and Update run the calibration link's procedures, and an error
// that ends one (a bad entry ends Update) goes to the window's ErrorDisplay
// instead of unwinding into the toolkit. The window carries on as the
// procedure left it.
#pragma once

#include "CalibrationLink.h"
#include "ErrorDisplay.h"

namespace tarnwick {

class CalibrationButtons {
public:
    CalibrationButtons(CalibrationLink& link, ErrorDisplay& errors)
        : link_(link)
        , errors_(errors) {}

    void ConnectButtonClick();
    void DisconnectButtonClick();
    void Button1Click();

private:
    template <typename Procedure> void run(Procedure procedure);

    CalibrationLink& link_;
    ErrorDisplay& errors_;
};

} // namespace tarnwick
