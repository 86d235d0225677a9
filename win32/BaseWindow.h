// The plumbing of every window class the program registers, written once: the
// class is registered at its first window; the object that creates a window
// gets its messages from WM_NCCREATE on, through GWLP_USERDATA, until
// WM_NCDESTROY; and no exception unwinds into the system's frames.
//
// A window class derives from BaseWindow<itself> and declares
//   static constexpr wchar_t ClassName[]  its registered name;
//   static constexpr bool PassesNoticesUp  whether its children's commands and
//       colour requests go on to its own parent, as a plain container's do;
//   LRESULT handle(UINT, WPARAM, LPARAM)   every other message (BaseWindow<T>
//       may be a friend, so that it can stay private).
#pragma once

#include "ErrorDisplay.h"
#include "Geometry.h"

#include <exception>
#include <windows.h>

namespace tarnwick {

// The icons of a window class; set once, with its first window.
struct ClassIcons {
    HICON icon = nullptr;
    HICON smallIcon = nullptr;
};

template <typename T> class BaseWindow {
public:
    BaseWindow(const BaseWindow&) = delete;
    BaseWindow& operator=(const BaseWindow&) = delete;

    // The window, from its WM_NCCREATE until its WM_NCDESTROY; null outside.
    HWND window() const { return window_; }

protected:
    BaseWindow() = default;
    ~BaseWindow() {
        // Gone before its window: messages still to come find no object.
        if (window_ != nullptr) {
            SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        }
    }

    // Creates the window of T's class with this object behind it. An exception
    // that the object's handler leaves is shown by `errors`, and the window
    // carries on.
    HWND create(ErrorDisplay& errors, HWND parent, DWORD style, DWORD exStyle, const Rect& bounds,
                const wchar_t* caption = L"", const ClassIcons& icons = {}) {
        registerClass(icons);
        errors_ = &errors;
        return CreateWindowExW(exStyle, T::ClassName, caption, style, bounds.x, bounds.y,
                               bounds.width, bounds.height, parent, nullptr,
                               GetModuleHandleW(nullptr), this);
    }

private:
    static void registerClass(const ClassIcons& icons) {
        static const ATOM atom = [&icons] {
            WNDCLASSEXW windowClass{};
            windowClass.cbSize = sizeof windowClass;
            windowClass.lpfnWndProc = procedure;
            windowClass.hInstance = GetModuleHandleW(nullptr);
            windowClass.hIcon = icons.icon;
            windowClass.hIconSm = icons.smallIcon;
            windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
            windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
            windowClass.lpszClassName = T::ClassName;
            return RegisterClassExW(&windowClass);
        }();
        (void)atom;
    }

    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_NCCREATE) {
            auto* self =
                static_cast<BaseWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
            self->window_ = window;
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        }
        auto* self = reinterpret_cast<BaseWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self == nullptr) {
            // Before WM_NCCREATE (WM_GETMINMAXINFO comes first) or after the object.
            return DefWindowProcW(window, message, wParam, lParam);
        }
        const LRESULT result = self->dispatch(message, wParam, lParam);
        if (message == WM_NCDESTROY) {
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            self->window_ = nullptr;
        }
        return result;
    }

    LRESULT dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
        // Exceptions must not unwind through the system's frames.
        try {
            if constexpr (T::PassesNoticesUp) {
                switch (message) {
                case WM_COMMAND:
                case WM_CTLCOLORSTATIC:
                case WM_CTLCOLOREDIT:
                case WM_CTLCOLORBTN:
                    return SendMessageW(GetParent(window_), message, wParam, lParam);
                default:
                    break;
                }
            }
            return static_cast<T*>(this)->handle(message, wParam, lParam);
        } catch (const std::exception& error) {
            errors_->showError(error);
            return 0;
        }
    }

    HWND window_ = nullptr;
    ErrorDisplay* errors_ = nullptr;
};

} // namespace tarnwick
