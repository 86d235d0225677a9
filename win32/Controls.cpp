/*
 * Creates, moves and reads native controls through their window handles, keeping no state between
 * calls. Callers pass and receive UTF-8, while the controls hold UTF-16. Rectangles are relative
 * to the parent's client area, so a result of boundsOf() can go straight back into place().
 */
#include "Controls.h"

#include "WideText.h"

namespace tarnwick {

HWND createControl(HWND parent, const wchar_t* className, std::string_view text, DWORD style,
                   DWORD exStyle, int id, HFONT font, const Rect& bounds) {
    // For a child window the menu argument carries the control id.
    HWND control = CreateWindowExW(
        exStyle, className, platform::toWide(text).c_str(), WS_CHILD | style, bounds.x, bounds.y,
        bounds.width, bounds.height, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
        GetModuleHandleW(nullptr), nullptr);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    if (lstrcmpiW(className, L"EDIT") == 0) {
        // Entry fields take text of any length; 0 lifts the system's default limit.
        SendMessageW(control, EM_SETLIMITTEXT, 0, 0);
    }
    return control;
}

HWND createNameLabel(HWND parent, std::string_view name) {
    // Never shown, so never drawn; without WS_VISIBLE it takes no clicks either.
    return createControl(parent, L"STATIC", name, SS_NOPREFIX, 0, 0, nullptr, {});
}

void place(HWND control, const Rect& bounds) {
    SetWindowPos(control, nullptr, bounds.x, bounds.y, bounds.width, bounds.height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

Rect boundsOf(HWND control) {
    RECT rect{};
    GetWindowRect(control, &rect);
    // Converts both corners from screen coordinates: left 110 becomes 10 when the parent's client
    // area starts at 100.
    MapWindowPoints(HWND_DESKTOP, GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
    return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

std::string textOf(HWND control) {
    // The extra unit holds the terminating null, which the returned count leaves out: "abc" needs
    // 4 units, then shrinks to 3.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    return platform::toUtf8(text);
}

} // namespace tarnwick
