/*
 * Runs each click's work through one handler, run, which hands anything derived from
 * std::exception to errors_. A problem the recorder returns as text is thrown inside run as a
 * MessageError, so it is shown the same way. When a recorder is set, starting is called before the
 * link acts, and connectFailed or updated after it.
 */
#include "CalibrationButtons.h"

#include "WindowEntries.h"

#include <exception>

namespace tarnwick {

template <typename Procedure> void CalibrationButtons::run(Procedure procedure) {
    try {
        procedure();
    } catch (const std::exception& error) {
        errors_.showError(error);
    }
}

void CalibrationButtons::recordProblem(const std::optional<std::string>& problem) {
    if (problem) {
        run([&] { throw MessageError(*problem); });
    }
}

void CalibrationButtons::ConnectButtonClick() {
    if (recorder_ != nullptr) {
        recorder_->starting(true);
    }
    // Stays empty when connect throws, so connectFailed is called only for an outcome that was
    // returned and is not connected.
    std::optional<ConnectOutcome> outcome;
    run([&] { outcome = link_.connect(); });
    if (recorder_ != nullptr && outcome && !outcome->connected()) {
        recordProblem(recorder_->connectFailed(*outcome));
    }
}

void CalibrationButtons::DisconnectButtonClick() {
    run([this] { link_.disconnect(); });
}

void CalibrationButtons::Button1Click() {
    if (recorder_ == nullptr) {
        run([this] { link_.update(); });
        return;
    }
    recorder_->starting(false);
    // The record is written before any error box shows: it is made at the
    // time, not when the box is closed.
    std::exception_ptr stopped;
    try {
        link_.update();
    } catch (const std::exception&) {
        stopped = std::current_exception();
    }
    // Reached even when update threw, so a stopped update is recorded too.
    const std::optional<std::string> problem = recorder_->updated(link_.lastUpdate());
    if (stopped) {
        // Rethrown inside run so that its handler shows the error, ahead of any problem from the
        // recorder.
        run([&] { std::rethrow_exception(stopped); });
    }
    recordProblem(problem);
}

void CalibrationButtons::keepRecords(const std::function<RunRecorder*()>& open) {
    // If open throws, the assignment never happens and recorder_ keeps its earlier value. The
    // pointer is not deleted here, so the recorder must outlive its use by the clicks.
    run([&] { recorder_ = open(); });
}

void CalibrationButtons::openCalibrationFile(
    const std::string& path, const std::function<void(const CalibrationRow&)>& setRow) {
    run([&] {
        const CalibrationFile file = readCalibrationFile(path);
        for (const CalibrationRow& row : windowEntries(file, link_.decimalSeparator())) {
            setRow(row);
        }
    });
}

} // namespace tarnwick
