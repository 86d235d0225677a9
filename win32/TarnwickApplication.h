// The application object: the program's font, icon and title, the default
// display of an error that a handler leaves unhandled, and the message loop.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <windows.h>

namespace tarnwick {

class TMainForm;

// What the error box shows, and over which window.
struct ErrorBox {
    HWND owner = nullptr;
    std::wstring text;
    std::wstring caption;
    UINT style = 0;
};

class TTarnwickApplication {
public:
    TTarnwickApplication();
    ~TTarnwickApplication();
    TTarnwickApplication(const TTarnwickApplication&) = delete;
    TTarnwickApplication& operator=(const TTarnwickApplication&) = delete;

    // From the executable's name; UTF-8. The caption of the error box.
    const std::string& title() const { return title_; }
    // MS Sans Serif 8 pt at 96 dpi, for every control.
    HFONT font() const { return font_; }
    // The program's icon, resource "MAINICON".
    HICON icon() const { return icon_; }
    // The same at the size of a caption bar.
    HICON smallIcon() const { return smallIcon_; }

    // The error box for `message` (UTF-8): the "." rule, the title as caption,
    // the error icon and one OK button, owned by `owner`.
    void showError(HWND owner, std::string_view message) const;
    // How a prepared error box reaches the user: modal until OK.
    std::function<void(const ErrorBox&)> showErrorBox;

    // Takes and dispatches messages until the main window is closed.
    int run(TMainForm& form);

private:
    std::string title_;
    HFONT font_ = nullptr;
    HICON icon_ = nullptr;
    HICON smallIcon_ = nullptr;
};

} // namespace tarnwick
