/*
 * Creates a child window that clips its children and siblings, and leaves the messages that reach
 * it to the system's default procedure.
 */
#include "Panel.h"

namespace tarnwick {

HWND TPanel::create(HWND parent, DWORD style, HFONT font, const Rect& bounds,
                    ErrorDisplay& errors) {
    // WS_EX_CONTROLPARENT lets Tab navigation reach the panel's children.
    const HWND panel =
        BaseWindow::create(errors, parent, WS_CHILD | style | WS_CLIPCHILDREN | WS_CLIPSIBLINGS,
                           WS_EX_CONTROLPARENT, bounds);
    SendMessageW(panel, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return panel;
}

LRESULT TPanel::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window(), message, wParam, lParam);
}

} // namespace tarnwick
