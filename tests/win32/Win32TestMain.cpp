/*
 * Starts the in-process window tests and drives a form on the test's own thread. main sets
 * Application before any test runs, and pressKey and resizeClient pump the queue, so what they
 * caused has been handled when they return.
 */
#include "Win32Tests.h"

#include <gtest/gtest.h>

namespace tarnwick::test {

TTarnwickApplication* Application = nullptr;

void pump(TMainForm& form) {
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        // A WM_QUIT is dropped here, and the loop goes on until the queue is empty.
        if (message.message != WM_QUIT) {
            form.processMessage(message);
        }
    }
}

void pressKey(TMainForm& form, WPARAM key, bool shift) {
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    // A posted WM_KEYDOWN carries no Shift state, so the thread's key table must hold it; 0x80
    // marks a key as down.
    keys[VK_SHIFT] = shift ? 0x80 : 0;
    SetKeyboardState(keys);
    const HWND focus = GetFocus();
    PostMessageW(focus != nullptr ? focus : form.Form, WM_KEYDOWN, key, 1);
    pump(form);
    keys[VK_SHIFT] = 0;
    SetKeyboardState(keys);
}

Rect clientRectOf(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    return {0, 0, client.right, client.bottom};
}

void resizeClient(TMainForm& form, int width, int height) {
    RECT outer{0, 0, width, height};
    AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongW(form.Form, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongW(form.Form, GWL_EXSTYLE)));
    SetWindowPos(form.Form, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOZORDER);
    // A window scroll bar that comes or goes changes the client area once more.
    RECT client{};
    GetClientRect(form.Form, &client);
    // AdjustWindowRectEx leaves scroll bars out: if one takes 17 pixels of height, the window
    // grows by 17.
    if (client.bottom != height) {
        SetWindowPos(form.Form, nullptr, 0, 0, outer.right - outer.left,
                     outer.bottom - outer.top + height - client.bottom, SWP_NOMOVE | SWP_NOZORDER);
    }
    pump(form);
}

} // namespace tarnwick::test

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // One application object for the program, as Tarnwick has.
    tarnwick::TTarnwickApplication application;
    tarnwick::test::Application = &application;
    return RUN_ALL_TESTS();
}
