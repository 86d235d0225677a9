// The window as the calibration procedures see it, with nothing behind it: an
// untouched main window (scale "1", offset "0" in every row) whose buttons and
// repaints cost nothing, so that only the procedures and the library are timed.
#pragma once

#include "WindowOperations.h"

#include <string>

namespace tarnwick::bench {

class BenchWindow final : public WindowOperations {
public:
    explicit BenchWindow(std::string hostText)
        : hostText_(std::move(hostText)) {}

    std::string readHostText() override { return hostText_; }
    void setConnectVisible(bool) override {}
    void setDisconnectVisible(bool) override {}
    void repaintNow() override {}
    void setStatus(std::string_view text) override { status_.assign(text); }
    std::string readScaleText(std::int32_t) override { return "1"; }
    std::string readOffsetText(std::int32_t) override { return "0"; }

    const std::string& status() const { return status_; }

private:
    std::string hostText_;
    std::string status_ = "Tarnwick";
};

} // namespace tarnwick::bench
