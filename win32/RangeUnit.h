// The range row: one input range's label and its two calibration entries,
// reading "label × scale + offset". The entries live only in the two edit
// fields; the row neither checks nor converts them.
#pragma once

#include "ErrorDisplay.h"
#include "Geometry.h"
#include "Panel.h"

#include <string_view>
#include <windows.h>

namespace tarnwick {

class TRangeFrame {
public:
    // Builds the row, hidden, inside `owner`, which the main window then places.
    // `firstId` and `firstId` + 1 become the ids of the scale and offset fields;
    // an exception that the row's handling leaves goes to `errors`.
    TRangeFrame(HWND owner, HFONT font, int firstId, ErrorDisplay& errors);
    TRangeFrame(const TRangeFrame&) = delete;
    TRangeFrame& operator=(const TRangeFrame&) = delete;

    // Shows `name` as the row's label and names the two fields after it for
    // screen readers.
    void setRangeName(std::string_view name);
    // Moves the row and arranges its children for the new width.
    void setBounds(const Rect& bounds);

    HWND Frame = nullptr;
    HWND RangeLabel = nullptr;
    HWND ScaleEdit = nullptr;
    HWND OffsetEdit = nullptr;
    HWND ScaleLabel = nullptr;
    HWND OffsetLabel = nullptr;

private:
    void AfterConstruction();
    void arrange(int width);

    TPanel framePanel_;
    // The fields' names for screen readers: "Scale 0-10 V", "Offset 0-10 V".
    HWND scaleName_ = nullptr;
    HWND offsetName_ = nullptr;
};

} // namespace tarnwick
