// The main window's three buttons, as both front ends click them: Connect,
// Disconnect and Update run the calibration link's procedures, and an error
// that ends one (a bad entry ends Update) goes to the window's ErrorDisplay
// instead of unwinding into the toolkit. The window carries on as the
// procedure left it.
#pragma once

#include "CalibrationFile.h"
#include "CalibrationLink.h"
#include "ErrorDisplay.h"

#include <functional>
#include <optional>
#include <string>

namespace tarnwick {

class CalibrationButtons {
public:
    CalibrationButtons(CalibrationLink& link, ErrorDisplay& errors)
        : link_(link)
        , errors_(errors) {}

    void ConnectButtonClick();
    void DisconnectButtonClick();
    void Button1Click();
    // The window's start with a calibration file: each row goes to `setRow`,
    // which puts its texts into the range's fields, written with the link's
    // decimal separator so that Update sends what tarnwick-cli write would
    // (WindowEntries.h). The file is read and checked whole first, so a file
    // that cannot be opened this way changes no row; its fault goes to the
    // ErrorDisplay like a click's.
    void openCalibrationFile(const std::string& path,
                             const std::function<void(const CalibrationRow&)>& setRow);
    // Keeps a record of each failed Connect and each Update from now on with
    // the recorder `open` makes; when it throws (a folder that cannot be
    // used), its error goes to the ErrorDisplay and no records are kept.
    void keepRecords(const std::function<RunRecorder*()>& open);
    bool keepsRecords() const { return recorder_ != nullptr; }

private:
    template <typename Procedure> void run(Procedure procedure);
    void recordProblem(const std::optional<std::string>& problem);

    CalibrationLink& link_;
    ErrorDisplay& errors_;
    RunRecorder* recorder_ = nullptr;
};

} // namespace tarnwick
