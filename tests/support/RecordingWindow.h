// A stand-in for the main window that records what the calibration procedures
// asked of it, with the window's starting texts and button states.
#pragma once

#include "RangeTable.h"
#include "WindowOperations.h"

#include <array>
#include <string>
#include <vector>

namespace tarnwick {

class RecordingWindow : public WindowOperations {
public:
    std::string hostText;
    std::array<std::string, RangeCount> scaleTexts;
    std::array<std::string, RangeCount> offsetTexts;
    std::string status = "Tarnwick";
    bool connectVisible = true;
    bool disconnectVisible = false;
    // What the procedures did to the window, in order.
    std::vector<std::string> calls;

    RecordingWindow() {
        scaleTexts.fill("1");
        offsetTexts.fill("0");
    }

    std::string readHostText() override {
        calls.push_back("read host");
        return hostText;
    }
    void setConnectVisible(bool visible) override {
        connectVisible = visible;
        calls.push_back(visible ? "show Connect" : "hide Connect");
    }
    void setDisconnectVisible(bool visible) override {
        disconnectVisible = visible;
        calls.push_back(visible ? "show Disconnect" : "hide Disconnect");
    }
    void repaintNow() override { calls.push_back("repaint"); }
    void setStatus(std::string_view text) override {
        status = text;
        calls.push_back("status " + status);
    }
    std::string readScaleText(std::int32_t range) override {
        calls.push_back("read scale " + std::to_string(range));
        return scaleTexts.at(range);
    }
    std::string readOffsetText(std::int32_t range) override {
        calls.push_back("read offset " + std::to_string(range));
        return offsetTexts.at(range);
    }
};

} // namespace tarnwick
