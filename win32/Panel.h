// A plain container (Panel1, Panel2, the rows and the scroll box's content):
// draws the button face and passes its children's commands on to its own
// parent, so that they reach the main window.
#pragma once

#include "BaseWindow.h"

namespace tarnwick {

class TPanel : public BaseWindow<TPanel> {
public:
    static constexpr wchar_t ClassName[] = L"TarnwickPanel";
    static constexpr bool PassesNoticesUp = true;

    TPanel() = default;

    // Creates the panel inside `parent`, in `font`; returns its window.
    HWND create(HWND parent, DWORD style, HFONT font, const Rect& bounds, ErrorDisplay& errors);

private:
    friend class BaseWindow<TPanel>;
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
};

} // namespace tarnwick
