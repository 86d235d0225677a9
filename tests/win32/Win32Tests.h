// Shared by the in-process tests of the Win32 window: the one application
// object, a message pump that goes through the window's own key handling, and
// a few ways to drive the window as a user would.
#pragma once

#include "Geometry.h"
#include "MainUnit.h"
#include "TarnwickApplication.h"

#include <cctype>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>
#include <windows.h>

namespace tarnwick {

inline void PrintTo(const Rect& rect, std::ostream* out) {
    *out << "Rect{" << rect.x << ", " << rect.y << ", " << rect.width << ", " << rect.height << "}";
}

namespace test {

extern TTarnwickApplication* Application;

// Dispatches every message waiting for the thread, as the program's loop does.
void pump(TMainForm& form);
// Posts a key press to the focused control (or the window) and dispatches it.
void pressKey(TMainForm& form, WPARAM key, bool shift = false);
Rect clientRectOf(HWND window);
// Gives the window a client area of `width` × `height`.
void resizeClient(TMainForm& form, int width, int height);

// A table row's name as a test name: letters and digits only.
template <typename Row> std::string rowName(const testing::TestParamInfo<Row>& info) {
    std::string name;
    for (const char c : info.param.name) {
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name;
}

} // namespace test
} // namespace tarnwick
