#include "MainUnit.h"

#include "Arrangement.h"
#include "ControlTexts.h"
#include "Controls.h"
#include "TarnwickApplication.h"
#include "TextRules.h"
#include "UserLocale.h"
#include "WideText.h"

#include <algorithm>

namespace tarnwick {

namespace {

enum ControlId : int {
    HostEditId = 101,
    ConnectButtonId,
    DisconnectButtonId,
    Button1Id,
    // Row i's scale field is FirstRowEditId + 2i, its offset field the next.
    FirstRowEditId = 200,
};

constexpr DWORD ButtonStyle = BS_PUSHBUTTON | WS_TABSTOP | WS_CLIPSIBLINGS;
constexpr DWORD FormStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;

bool isEdit(HWND control) {
    wchar_t name[8] = {};
    GetClassNameW(control, name, 8);
    return lstrcmpiW(name, L"EDIT") == 0;
}

} // namespace

TMainForm::TMainForm(const TTarnwickApplication& application)
    : application_(application)
    , link_(*this) {
    // The designed client area; the frame is whatever this system's is.
    RECT outer{0, 0, MainFormClientSize.width, MainFormClientSize.height};
    AdjustWindowRectEx(&outer, FormStyle, FALSE, WS_EX_CONTROLPARENT);
    Form =
        create(errors(), nullptr, FormStyle, WS_EX_CONTROLPARENT,
               {CW_USEDEFAULT, CW_USEDEFAULT, outer.right - outer.left, outer.bottom - outer.top},
               L"Tarnwick", {application.icon(), application.smallIcon()});

    const HFONT font = application_.font();
    Panel2 = topBar_.create(Form, WS_VISIBLE, font, {}, errors());
    createNameLabel(Panel2, HostFieldName);
    HostEdit = createControl(Panel2, L"EDIT", DefaultHost, ES_AUTOHSCROLL | WS_TABSTOP | WS_VISIBLE,
                             WS_EX_CLIENTEDGE, HostEditId, font, {});
    ConnectButton = createControl(Panel2, L"BUTTON", ConnectCaption, ButtonStyle | WS_VISIBLE, 0,
                                  ConnectButtonId, font, {});
    DisconnectButton = createControl(Panel2, L"BUTTON", DisconnectCaption, ButtonStyle, 0,
                                     DisconnectButtonId, font, {});
    Label1 = createControl(Panel2, L"STATIC", ConnectingNotice,
                           SS_CENTER | SS_CENTERIMAGE | SS_NOPREFIX | WS_VISIBLE | WS_CLIPSIBLINGS,
                           0, 0, font, {});
    // The notice lies beneath the two buttons, so a shown button covers it.
    SetWindowPos(Label1, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

    MainScroll = std::make_unique<TScrollBox>(
        Form, font, RowSpacerHeight + RangeCount * RangeRowHeight, errors());
    Bevel1 = createControl(MainScroll->content(), L"STATIC", {}, WS_VISIBLE, 0, 0, font, {});

    Panel1 = bottomBar_.create(Form, WS_VISIBLE, font, {}, errors());
    Button1 = createControl(Panel1, L"BUTTON", UpdateCaption, ButtonStyle | WS_VISIBLE, 0,
                            Button1Id, font, {});

    FormCreate();
    MainScroll->contentWidthChanged = [this](int width) { arrangeRows(width); };
    readDecimalSeparator();
    ready_ = true;
    arrange();
}

TMainForm::~TMainForm() {
    if (IsWindow(Form)) {
        DestroyWindow(Form);
    }
}

void TMainForm::FormCreate() {
    for (std::int32_t code = 0; code < RangeCount; ++code) {
        auto row = std::make_unique<TRangeFrame>(MainScroll->content(), application_.font(),
                                                 FirstRowEditId + 2 * code, errors());
        RangeFrames[static_cast<std::size_t>(code)] = row.get();
        row->setRangeName(RangeNames[static_cast<std::size_t>(code)]);
        // Placed below the rows before it: the spacer, then the rows by code.
        row->setBounds({0, RowSpacerHeight + code * RangeRowHeight, 0, RangeRowHeight});
        ShowWindow(row->Frame, SW_SHOWNA);
        rows_.push_back(std::move(row));
    }
}

void TMainForm::show(int showCommand) {
    if (!shownOnce_) {
        shownOnce_ = true;
        const Point at =
            centredPosition({GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)});
        SetWindowPos(Form, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    ShowWindow(Form, showCommand);
    UpdateWindow(Form);
}

void TMainForm::openCalibrationFile(const std::string& path) {
    buttons_.openCalibrationFile(path, [this](const CalibrationRow& row) {
        const TRangeFrame& frame = *RangeFrames.at(static_cast<std::size_t>(row.range));
        SetWindowTextW(frame.ScaleEdit, platform::toWide(row.scaleText).c_str());
        SetWindowTextW(frame.OffsetEdit, platform::toWide(row.offsetText).c_str());
    });
}

void TMainForm::keepRecords(const std::string& folder, const std::string& device,
                            const std::string& operatorName,
                            const std::optional<std::string>& signKey) {
    buttons_.keepRecords([&]() -> RunRecorder* {
        records_ = std::make_unique<WindowRecords>(
            WindowRecordOptions{folder, device, operatorName, "Tarnwick.exe",
                                [this] { return textOf(HostEdit); }, signKey});
        return records_.get();
    });
}

void TMainForm::processMessage(const MSG& message) {
    if (!handleKey(message)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

std::vector<HWND> TMainForm::tabOrder() const {
    std::vector<HWND> order{HostEdit, ConnectButton, DisconnectButton};
    for (const TRangeFrame* row : RangeFrames) {
        order.push_back(row->ScaleEdit);
        order.push_back(row->OffsetEdit);
    }
    order.push_back(Button1);
    // A hidden button takes no focus and is skipped.
    std::erase_if(order, [](HWND control) { return !IsWindowVisible(control); });
    return order;
}

bool TMainForm::handleKey(const MSG& message) {
    if (message.message != WM_KEYDOWN || (message.hwnd != Form && !IsChild(Form, message.hwnd))) {
        return false;
    }
    const auto held = [](int key) { return (GetKeyState(key) & 0x8000) != 0; };
    if (message.wParam == VK_TAB && !held(VK_CONTROL) && !held(VK_MENU)) {
        moveFocus(!held(VK_SHIFT));
        return true;
    }
    if (message.wParam == VK_RETURN) {
        // Enter clicks the focused button; no button is the default one, and in
        // a field Enter does nothing.
        const HWND focus = GetFocus();
        if (focus == ConnectButton || focus == DisconnectButton || focus == Button1) {
            SendMessageW(Form, WM_COMMAND,
                         MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(focus)), BN_CLICKED),
                         reinterpret_cast<LPARAM>(focus));
        }
        return true;
    }
    return false;
}

void TMainForm::moveFocus(bool forward) {
    const std::vector<HWND> order = tabOrder();
    const auto current = std::find(order.begin(), order.end(), GetFocus());
    HWND next = nullptr;
    if (current == order.end()) {
        // Nothing focused, as after a pressed Connect hid itself: start at an end.
        next = forward ? order.front() : order.back();
    } else if (forward) {
        next = std::next(current) == order.end() ? order.front() : *std::next(current);
    } else {
        next = current == order.begin() ? order.back() : *std::prev(current);
    }
    SetFocus(next);
    if (isEdit(next)) {
        SendMessageW(next, EM_SETSEL, 0, -1);
    }
}

std::string TMainForm::readHostText() {
    // In the ANSI code page, exactly as typed.
    std::string text(static_cast<std::size_t>(GetWindowTextLengthA(HostEdit)) + 1, '\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextA(HostEdit, text.data(), static_cast<int>(text.size()))));
    return text;
}

void TMainForm::setConnectVisible(bool visible) {
    showButton(ConnectButton, visible);
}

void TMainForm::setDisconnectVisible(bool visible) {
    showButton(DisconnectButton, visible);
}

void TMainForm::showButton(HWND button, bool visible) {
    // A pressed button that hides leaves no control with the focus; the
    // button shown in its place does not take it either.
    if (!visible && GetFocus() == button) {
        SetFocus(Form);
    }
    ShowWindow(button, visible ? SW_SHOWNA : SW_HIDE);
}

void TMainForm::repaintNow() {
    RedrawWindow(Form, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void TMainForm::setStatus(std::string_view text) {
    SetWindowTextW(Form, platform::toWide(text).c_str());
}

std::string TMainForm::readScaleText(std::int32_t range) {
    return textOf(RangeFrames.at(static_cast<std::size_t>(range))->ScaleEdit);
}

std::string TMainForm::readOffsetText(std::int32_t range) {
    return textOf(RangeFrames.at(static_cast<std::size_t>(range))->OffsetEdit);
}

void TMainForm::showError(const std::exception& error) {
    application_.showError(Form, messageOf(error));
}

void TMainForm::readDecimalSeparator() {
    link_.setDecimalSeparator(decimalSeparatorFrom(userDecimalSymbol()));
}

void TMainForm::arrange() {
    if (arranging_) {
        return;
    }
    arranging_ = true;
    RECT client{};
    GetClientRect(Form, &client);
    const int extent = GetSystemMetrics(SM_CXVSCROLL);
    // Measured without the window's own bar, which the arrangement makes room for.
    const bool barShown = (GetWindowLongW(Form, GWL_STYLE) & WS_VSCROLL) != 0;
    const MainFormGeometry form =
        arrangeMainForm({client.right + (barShown ? extent : 0), client.bottom}, extent);

    // The bars' height is the range; a page as large as it hides the bar.
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMin = 0;
    info.nMax = BarsHeight - 1;
    info.nPage = static_cast<UINT>(client.bottom);
    formScrollPosition_ =
        form.formScrollBar ? std::clamp(formScrollPosition_, 0, form.formScrollMaximum) : 0;
    info.nPos = formScrollPosition_;
    SetScrollInfo(Form, SB_VERT, &info, TRUE);

    const int dy = -formScrollPosition_;
    place(Panel2, form.topBar.translated(0, dy));
    MainScroll->setBounds(form.mainScroll.translated(0, dy));
    place(Panel1, form.bottomBar.translated(0, dy));
    place(HostEdit, form.hostEdit);
    place(ConnectButton, form.buttonSpot);
    place(DisconnectButton, form.buttonSpot);
    place(Label1, form.buttonSpot);
    place(Button1, form.updateButton);
    arranging_ = false;
}

void TMainForm::arrangeRows(int width) {
    place(Bevel1, {0, 0, width, RowSpacerHeight});
    for (TRangeFrame* row : RangeFrames) {
        Rect bounds = boundsOf(row->Frame);
        bounds.width = width;
        row->setBounds(bounds);
    }
}

void TMainForm::onFormScroll(WORD request, int thumb) {
    RECT client{};
    GetClientRect(Form, &client);
    int position = formScrollPosition_;
    switch (request) {
    case SB_LINEUP:
        position -= ScrollArrowStep;
        break;
    case SB_LINEDOWN:
        position += ScrollArrowStep;
        break;
    case SB_PAGEUP:
        position -= client.bottom;
        break;
    case SB_PAGEDOWN:
        position += client.bottom;
        break;
    case SB_THUMBPOSITION: // a dragged thumb moves the bars only once let go
        position = thumb;
        break;
    case SB_TOP:
        position = 0;
        break;
    case SB_BOTTOM:
        position = BarsHeight;
        break;
    default:
        return;
    }
    formScrollPosition_ =
        std::clamp(position, 0, std::max(0, BarsHeight - static_cast<int>(client.bottom)));
    arrange();
}

void TMainForm::onCommand(int id, int code, HWND control) {
    if (code == BN_CLICKED) {
        switch (id) {
        case ConnectButtonId:
            buttons_.ConnectButtonClick();
            break;
        case DisconnectButtonId:
            buttons_.DisconnectButtonClick();
            break;
        case Button1Id:
            buttons_.Button1Click();
            break;
        default:
            break;
        }
    } else if (code == EN_SETFOCUS) {
        // By keyboard or by mouse, a field that takes the focus comes into view.
        MainScroll->showField(control);
    }
}

void TMainForm::onActivate(bool active) {
    if (!active) {
        const HWND focus = GetFocus();
        lastFocus_ = IsChild(Form, focus) ? focus : nullptr;
        return;
    }
    if (!activatedOnce_) {
        activatedOnce_ = true;
        // The first control in the Tab order, its whole text selected so that
        // typing replaces it.
        SetFocus(HostEdit);
        SendMessageW(HostEdit, EM_SETSEL, 0, -1);
    } else if (lastFocus_ != nullptr && IsWindowVisible(lastFocus_)) {
        SetFocus(lastFocus_);
    } else {
        SetFocus(Form);
    }
}

LRESULT TMainForm::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    if (!ready_) {
        return DefWindowProcW(window(), message, wParam, lParam);
    }
    switch (message) {
    case WM_SIZE:
        arrange();
        return 0;
    case WM_SETFOCUS:
        // Opened minimised, the window was activated without a field to focus;
        // restored, it takes the focus itself, and that counts as its first
        // activation.
        if (!activatedOnce_ && !IsIconic(Form)) {
            onActivate(true);
        }
        return 0;
    case WM_VSCROLL:
        // The bars are 81 px high: the 16-bit thumb position suffices.
        onFormScroll(LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_COMMAND:
        onCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
        return 0;
    case WM_ACTIVATE:
        if (HIWORD(wParam) == 0) { // not while minimised
            onActivate(LOWORD(wParam) != WA_INACTIVE);
        }
        return 0;
    case WM_SETTINGCHANGE:
        // A changed regional setting applies to the next Update.
        readDecimalSeparator();
        break;
    case WM_DESTROY:
        if (quitOnClose) {
            // Closing ends the program; an open connection is left as it is.
            PostQuitMessage(0);
        }
        return 0;
    default:
        break;
    }
    return DefWindowProcW(Form, message, wParam, lParam);
}

} // namespace tarnwick
