#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarnwick {

// What the calibration procedures need of the main window. The window implements
// it; tests implement a recording fake. Range codes run from 0 to RangeCount - 1.
class WindowOperations {
public:
    virtual ~WindowOperations() = default;

    // The host field's text exactly as typed, in the locale's 8-bit encoding.
    virtual std::string readHostText() = 0;
    virtual void setConnectVisible(bool visible) = 0;
    virtual void setDisconnectVisible(bool visible) = 0;
    // Carries out all pending painting before it returns, so that the window shows
    // what changed before a blocking library call.
    virtual void repaintNow() = 0;
    // Replaces the caption, which is the status line. UTF-8.
    virtual void setStatus(std::string_view text) = 0;
    // The texts of a row's two entry fields, unchanged. UTF-8.
    virtual std::string readScaleText(std::int32_t range) = 0;
    virtual std::string readOffsetText(std::int32_t range) = 0;
};

} // namespace tarnwick
