// A stand-in for the main window that records what the calibration procedures
// asked of it, with the window's starting texts and button states. Tests read
// the record; the benchmarks turn recording off, so that the window costs next
// to nothing and only the procedures and the library are timed.
#pragma once

#include "RangeTable.h"
#include "WindowOperations.h"

#include <array>
#include <string>
#include <vector>

namespace tarnwick {

class RecordingWindow final : public WindowOperations {
public:
    std::string hostText;
    std::array<std::string, RangeCount> scaleTexts;
    std::array<std::string, RangeCount> offsetTexts;
    std::string status = "Tarnwick";
    bool connectVisible = true;
    bool disconnectVisible = false;
    // What the procedures did to the window, in order, while recordCalls is set.
    std::vector<std::string> calls;
    bool recordCalls = true;

    // An untouched window: scale "1" and offset "0" in every row.
    explicit RecordingWindow(std::string host = {})
        : hostText(std::move(host)) {
        scaleTexts.fill("1");
        offsetTexts.fill("0");
    }

    // The calls of an Update that reads every range, offset first, and ends
    // with the status line `status`.
    static std::vector<std::string> updateCalls(const std::string& status) {
        std::vector<std::string> expected;
        for (int range = 0; range < RangeCount; ++range) {
            expected.push_back("read offset " + std::to_string(range));
            expected.push_back("read scale " + std::to_string(range));
        }
        expected.push_back("status " + status);
        return expected;
    }

    std::string readHostText() override {
        record("read host");
        return hostText;
    }
    void setConnectVisible(bool visible) override {
        connectVisible = visible;
        record(visible ? "show Connect" : "hide Connect");
    }
    void setDisconnectVisible(bool visible) override {
        disconnectVisible = visible;
        record(visible ? "show Disconnect" : "hide Disconnect");
    }
    void repaintNow() override { record("repaint"); }
    void setStatus(std::string_view text) override {
        status = text;
        if (recordCalls) {
            calls.push_back("status " + status);
        }
    }
    std::string readScaleText(std::int32_t range) override {
        if (recordCalls) {
            calls.push_back("read scale " + std::to_string(range));
        }
        return scaleTexts.at(static_cast<std::size_t>(range));
    }
    std::string readOffsetText(std::int32_t range) override {
        if (recordCalls) {
            calls.push_back("read offset " + std::to_string(range));
        }
        return offsetTexts.at(static_cast<std::size_t>(range));
    }

private:
    void record(const char* call) {
        if (recordCalls) {
            calls.emplace_back(call);
        }
    }
};

} // namespace tarnwick
