/*
 * Sets up what the program shares between its windows, then pumps messages. The constructor
 * derives the title from the executable's path and loads the font and icons; the destructor
 * releases what this object owns, so windows using the font must be gone by then. Errors pass
 * through showError, which prepares the text and hands it to the replaceable showErrorBox.
 */
#include "TarnwickApplication.h"

#include "MainUnit.h"
#include "TextRules.h"
#include "WideText.h"

#include <commctrl.h>

namespace tarnwick {

namespace {

// 8 pt at 96 dpi: a character height of 11 px, the design's text size.
constexpr int DesignFontHeight = 11;

std::string executablePath() {
    // Long enough for any path Windows hands a program, prefix included.
    std::wstring path(32768, L'\0');
    // The returned length excludes the terminator; a failure returns 0, which leaves the path and
    // so the title empty.
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return platform::toUtf8(path);
}

} // namespace

TTarnwickApplication::TTarnwickApplication()
    : showErrorBox([](const ErrorBox& box) {
        MessageBoxW(box.owner, box.text.c_str(), box.caption.c_str(), box.style);
    })
    , title_(applicationTitle(executablePath())) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    // A negative height selects by character height, not cell height.
    font_ = CreateFontW(-DesignFontHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                        OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                        VARIABLE_PITCH | FF_SWISS, L"MS Sans Serif");
    icon_ = LoadIconW(GetModuleHandleW(nullptr), L"MAINICON");
    smallIcon_ = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), L"MAINICON", IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON),
                                               GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
    if (icon_ == nullptr) {
        // Programs without the resource, such as the tests, show the system's.
        icon_ = LoadIconW(nullptr, MAKEINTRESOURCEW(32512)); // IDI_APPLICATION
    }
}

TTarnwickApplication::~TTarnwickApplication() {
    // Loaded without LR_SHARED, so it is owned here; icon_ comes from LoadIconW, is shared and
    // must not be destroyed.
    if (smallIcon_ != nullptr) {
        DestroyIcon(smallIcon_);
    }
    DeleteObject(font_);
}

void TTarnwickApplication::showError(HWND owner, std::string_view message) const {
    showErrorBox({owner, platform::toWide(errorBoxText(message)), platform::toWide(title_),
                  MB_OK | MB_ICONERROR | MB_APPLMODAL});
}

int TTarnwickApplication::run(TMainForm& form) {
    MSG message{};
    // WM_QUIT gives 0 and a failure gives -1; both end the loop.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        form.processMessage(message);
    }
    return static_cast<int>(message.wParam);
}

} // namespace tarnwick
