// Small helpers for the native controls of the window and the row: creating a
// child control in the program's font, placing it, and reading its text.
#pragma once

#include "Geometry.h"

#include <string>
#include <string_view>
#include <windows.h>

namespace tarnwick {

// A child control of `parent` with the given class, text, styles and id, in
// `font`, at `bounds`. Edit fields get no length limit.
HWND createControl(HWND parent, const wchar_t* className, std::string_view text, DWORD style,
                   DWORD exStyle, int id, HFONT font, const Rect& bounds);

// A hidden static that gives the control created right after it in `parent`
// its name for screen readers, which name an edit field by the static before
// it. Its text can change later like any control's.
HWND createNameLabel(HWND parent, std::string_view name);

void place(HWND control, const Rect& bounds);
// The control's rectangle in its parent's client coordinates.
Rect boundsOf(HWND control);

// The control's text, UTF-8.
std::string textOf(HWND control);

} // namespace tarnwick
