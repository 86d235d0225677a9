#include "RangeUnit.h"

#include "Arrangement.h"
#include "ControlTexts.h"
#include "Controls.h"
#include "WideText.h"

namespace tarnwick {

namespace {

// The row as designed, before its container gives it a width.
constexpr Rect DesignedRow{0, 0, 248, RangeRowHeight};
constexpr DWORD LabelStyle = SS_CENTERIMAGE | SS_NOPREFIX | WS_VISIBLE;
constexpr DWORD EditStyle = ES_AUTOHSCROLL | WS_TABSTOP | WS_VISIBLE;

} // namespace

TRangeFrame::TRangeFrame(HWND owner, HFONT font, int firstId, ErrorDisplay& errors) {
    Frame = framePanel_.create(owner, 0, font, DesignedRow, errors);
    // In declaration order, each field after its name; the fields' sunken
    // borders are the 2 px that scrolling may leave outside the view.
    RangeLabel = createControl(Frame, L"STATIC", {}, LabelStyle | SS_CENTER, 0, 0, font, {});
    scaleName_ = createNameLabel(Frame, {});
    ScaleEdit =
        createControl(Frame, L"EDIT", DefaultScale, EditStyle, WS_EX_CLIENTEDGE, firstId, font, {});
    offsetName_ = createNameLabel(Frame, {});
    OffsetEdit = createControl(Frame, L"EDIT", DefaultOffset, EditStyle, WS_EX_CLIENTEDGE,
                               firstId + 1, font, {});
    ScaleLabel = createControl(Frame, L"STATIC", ScaleSign, LabelStyle | SS_RIGHT, 0, 0, font, {});
    OffsetLabel =
        createControl(Frame, L"STATIC", OffsetSign, LabelStyle | SS_RIGHT, 0, 0, font, {});
    AfterConstruction();
}

void TRangeFrame::AfterConstruction() {
    // The right-docked group in its final order: offset field, "+", scale
    // field, "×" from the right edge inward.
    arrange(DesignedRow.width);
}

void TRangeFrame::setRangeName(std::string_view name) {
    SetWindowTextW(RangeLabel, platform::toWide(name).c_str());
    SetWindowTextW(scaleName_, platform::toWide(scaleFieldName(name)).c_str());
    SetWindowTextW(offsetName_, platform::toWide(offsetFieldName(name)).c_str());
}

void TRangeFrame::setBounds(const Rect& bounds) {
    place(Frame, bounds);
    arrange(bounds.width);
}

void TRangeFrame::arrange(int width) {
    const RangeRowGeometry row = arrangeRangeRow(width);
    place(RangeLabel, row.rangeLabel);
    place(ScaleLabel, row.scaleLabel);
    place(ScaleEdit, row.scaleEdit);
    place(OffsetLabel, row.offsetLabel);
    place(OffsetEdit, row.offsetEdit);
}

} // namespace tarnwick
