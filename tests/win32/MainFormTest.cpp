/*
 * Drives a real main window with window messages and key presses, then reads its state back
 * through Win32 calls: captions, bounds, focus, scroll positions and update regions. The fixture
 * gives each of its tests a newly shown form with the focus on the address field, and several
 * tests count their Tab presses from there. Error boxes go through a hook on the shared
 * Application object into a list, so a test can read them and no dialog waits for a click.
 * Application, the thread's message queue and the user's regional settings outlive a single test,
 * so whatever a test changes there must be put back or drained. Tests that connect or write do so
 * against a SimulatedDevice.
 */
#include "Arrangement.h"
#include "Controls.h"
#include "RangeTable.h"
#include "SimulatedDevice.h"
#include "WideText.h"
#include "Win32Tests.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <oleacc.h>
#include <string>
#include <vector>
#include <winsock2.h>

namespace tarnwick::test {
namespace {

// The user's decimal symbol for as long as the object lives, announced to the
// window as Windows announces a change of the regional settings.
class DecimalSymbol {
public:
    // The old symbol is read before the new one is set, or the destructor would have nothing to
    // restore. Four characters are the most Windows gives for LOCALE_SDECIMAL, the closing null
    // included.
    DecimalSymbol(HWND form, const wchar_t* symbol)
        : form_(form) {
        GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, saved_, 4);
        set(symbol);
    }
    // Restoring also sends a message to the window, so the object must go before the form does. As
    // a local of a test body it does, since TearDown runs after the body.
    ~DecimalSymbol() { set(saved_); }
    // A copy would restore the setting a second time, perhaps after something else had changed it.
    DecimalSymbol(const DecimalSymbol&) = delete;
    DecimalSymbol& operator=(const DecimalSymbol&) = delete;

private:
    // The setting belongs to the user's account and is seen by other programs too. SendMessageW
    // returns only once the window has handled the notice, so a test can check the new separator
    // on its next line.
    void set(const wchar_t* symbol) {
        SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, symbol);
        SendMessageW(form_, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"intl"));
    }

    HWND form_;
    wchar_t saved_[4] = {};
};

// GoogleTest builds a new fixture object for each test, so neither the form nor the list of boxes
// carries over from one test to the next.
class MainFormTest : public testing::Test {
protected:
    void SetUp() override {
        form = std::make_unique<TMainForm>(*Application);
        // With this flag set, closing the window posts WM_QUIT to the thread's queue, which later
        // tests share.
        form->quitOnClose = false;
        // The hook keeps a pointer to this fixture. It is in place before the window is shown, so
        // an error box would be recorded from the first message on.
        Application->showErrorBox = [this](const ErrorBox& box) { shownBoxes.push_back(box); };
        form->show(SW_SHOWNORMAL);
        SetForegroundWindow(form->Form);
        pump(*form);
    }

    // The form goes while the hook is still in place. The hook must then be cleared, because
    // Application lives on while the list it writes to ends with this fixture.
    void TearDown() override {
        form.reset();
        Application->showErrorBox = nullptr;
    }

    std::wstring caption() const {
        wchar_t text[256] = {};
        GetWindowTextW(form->Form, text, 256);
        return text;
    }

    static std::pair<DWORD, DWORD> selection(HWND edit) {
        DWORD start = 0;
        DWORD end = 0;
        SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                     reinterpret_cast<LPARAM>(&end));
        return {start, end};
    }

    // The name a screen reader reads for `control`, asked the way it asks: the
    // control's accessible object from the system's accessibility layer.
    static std::wstring accessibleName(HWND control) {
        IAccessible* accessible = nullptr;
        if (FAILED(AccessibleObjectFromWindow(control, static_cast<DWORD>(OBJID_CLIENT),
                                              __uuidof(IAccessible),
                                              reinterpret_cast<void**>(&accessible)))) {
            return L"(no accessible object)";
        }
        // CHILDID_SELF asks for the name of the control itself, not of one of its parts.
        VARIANT self{};
        self.vt = VT_I4;
        self.lVal = CHILDID_SELF;
        BSTR name = nullptr;
        const HRESULT result = accessible->get_accName(self, &name);
        accessible->Release();
        // A control without a name may answer S_FALSE, which FAILED would let pass, so only S_OK
        // together with a string counts. The text is copied before the string is freed below;
        // SysFreeString accepts null.
        std::wstring text = result == S_OK && name != nullptr
                                ? std::wstring(name, SysStringLen(name))
                                : L"(no name)";
        SysFreeString(name);
        return text;
    }

    // Windows sets and clears this style bit as it shows and hides the bar, so the bit tells the
    // present state and not just how the window was created.
    static bool hasVerticalBar(HWND window) {
        return (GetWindowLongW(window, GWL_STYLE) & WS_VSCROLL) != 0;
    }

    // The Tab stops in the window's order, with the given button in the spot.
    std::vector<HWND> expectedOrder(HWND button) const {
        // With eight rows of two fields the order has 1 + 1 + 16 + 1 = 19 stops. Only one of the
        // two buttons is passed in, as a hidden one is no Tab stop.
        std::vector<HWND> order{form->HostEdit, button};
        for (const TRangeFrame* row : form->RangeFrames) {
            order.push_back(row->ScaleEdit);
            order.push_back(row->OffsetEdit);
        }
        order.push_back(form->Button1);
        return order;
    }

    std::unique_ptr<TMainForm> form;
    // Boxes pile up in the order shown. A test either counts on from the earlier ones or clears
    // the list before the next step.
    std::vector<ErrorBox> shownBoxes;
};

TEST_F(MainFormTest, OpensAsDesigned) {
    EXPECT_EQ(caption(), L"Tarnwick");
    EXPECT_EQ(textOf(form->HostEdit), "127.0.0.1");
    EXPECT_EQ(GetFocus(), form->HostEdit);
    EXPECT_EQ(selection(form->HostEdit), std::make_pair(DWORD{0}, DWORD{9}));
    EXPECT_TRUE(IsWindowVisible(form->ConnectButton));
    EXPECT_FALSE(IsWindowVisible(form->DisconnectButton));
    EXPECT_EQ(textOf(form->Label1), "Connecting...");
    // The notice lies beneath the buttons, so the shown one covers it.
    EXPECT_EQ(GetWindow(form->ConnectButton, GW_HWNDLAST), form->Label1);
    for (std::size_t code = 0; code < RangeNames.size(); ++code) {
        SCOPED_TRACE(code);
        const TRangeFrame& row = *form->RangeFrames[code];
        EXPECT_EQ(textOf(row.RangeLabel), RangeNames[code]);
        EXPECT_EQ(textOf(row.ScaleLabel), "\u00d7");
        EXPECT_EQ(textOf(row.OffsetLabel), "+");
        EXPECT_EQ(textOf(row.ScaleEdit), "1");
        EXPECT_EQ(textOf(row.OffsetEdit), "0");
    }
    EXPECT_FALSE(hasVerticalBar(form->Form));
    EXPECT_FALSE(hasVerticalBar(form->MainScroll->window()));
}

TEST_F(MainFormTest, ScreenReadersReadEachControlsName) {
    EXPECT_EQ(accessibleName(form->HostEdit), L"Device address");
    EXPECT_EQ(accessibleName(form->ConnectButton), L"Connect");
    EXPECT_EQ(accessibleName(form->DisconnectButton), L"Disconnect");
    EXPECT_EQ(accessibleName(form->Button1), L"Update");
    // A field's name is its own, not its entry's: typing leaves it as it is.
    SetWindowTextW(form->RangeFrames[0]->ScaleEdit, L"2.5");
    for (std::size_t code = 0; code < RangeNames.size(); ++code) {
        SCOPED_TRACE(code);
        const std::wstring range = platform::toWide(RangeNames[code]);
        EXPECT_EQ(accessibleName(form->RangeFrames[code]->ScaleEdit), L"Scale " + range);
        EXPECT_EQ(accessibleName(form->RangeFrames[code]->OffsetEdit), L"Offset " + range);
    }
}

// The numbers are x, y, width and height. The bars and the scroll box fill the client height: 41 +
// 223 + 40 = 304. The box's border takes 2 px on each side, which leaves 268 by 219 inside.
TEST_F(MainFormTest, PlacesEveryControlInPixels) {
    EXPECT_EQ(clientRectOf(form->Form), (Rect{0, 0, 272, 304}));
    EXPECT_EQ(boundsOf(form->Panel2), (Rect{0, 0, 272, 41}));
    EXPECT_EQ(boundsOf(form->MainScroll->window()), (Rect{0, 41, 272, 223}));
    EXPECT_EQ(clientRectOf(form->MainScroll->window()), (Rect{0, 0, 268, 219}));
    EXPECT_EQ(boundsOf(form->Panel1), (Rect{0, 264, 272, 40}));
    EXPECT_EQ(boundsOf(form->HostEdit), (Rect{8, 8, 169, 21}));
    // All three share one spot, so visibility and stacking order alone decide which of them is
    // seen.
    for (HWND spot : {form->ConnectButton, form->DisconnectButton, form->Label1}) {
        EXPECT_EQ(boundsOf(spot), (Rect{184, 8, 80, 24}));
    }
    EXPECT_EQ(boundsOf(form->Button1), (Rect{8, 8, 80, 24}));
    EXPECT_EQ(boundsOf(form->Bevel1), (Rect{0, 0, 268, 8}));
    // The parts of a row are compared with arrangeRangeRow at the box's inner width, so this
    // checks that the window applies that geometry, not that the geometry itself is right.
    const RangeRowGeometry expected = arrangeRangeRow(268);
    for (int code = 0; code < RangeCount; ++code) {
        SCOPED_TRACE(code);
        const TRangeFrame& row = *form->RangeFrames[static_cast<std::size_t>(code)];
        // Rows follow the 8-px bevel at steps of 24: row 7 starts at 8 + 24 * 7 = 176 and ends at
        // 200, the content height the scrolling tests count on.
        EXPECT_EQ(boundsOf(row.Frame), (Rect{0, 8 + 24 * code, 268, 24}));
        EXPECT_EQ(boundsOf(row.RangeLabel), expected.rangeLabel);
        EXPECT_EQ(boundsOf(row.ScaleLabel), expected.scaleLabel);
        EXPECT_EQ(boundsOf(row.ScaleEdit), expected.scaleEdit);
        EXPECT_EQ(boundsOf(row.OffsetLabel), expected.offsetLabel);
        EXPECT_EQ(boundsOf(row.OffsetEdit), expected.offsetEdit);
    }
}

TEST_F(MainFormTest, EveryControlUsesTheDesignFont) {
    LOGFONTW font{};
    GetObjectW(Application->font(), sizeof font, &font);
    EXPECT_STREQ(font.lfFaceName, L"MS Sans Serif");
    // A negative height asks for the height of the characters themselves, without the leading
    // above them.
    EXPECT_EQ(font.lfHeight, -11);
    const TRangeFrame& row = *form->RangeFrames[5];
    for (HWND control :
         {form->HostEdit, form->ConnectButton, form->DisconnectButton, form->Label1, form->Button1,
          row.RangeLabel, row.ScaleEdit, row.OffsetEdit, row.ScaleLabel, row.OffsetLabel}) {
        EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)),
                  Application->font());
    }
}

TEST_F(MainFormTest, CentredOnThePrimaryScreenWhenFirstShown) {
    RECT outer{};
    GetWindowRect(form->Form, &outer);
    const Point expected =
        centredPosition({GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)});
    EXPECT_EQ(outer.left, expected.x);
    EXPECT_EQ(outer.top, expected.y);
    // Only at the first showing.
    SetWindowPos(form->Form, nullptr, 10, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    // The window is hidden at a place off the centre, so if the second show centred it again, 10
    // and 20 would not survive.
    ShowWindow(form->Form, SW_HIDE);
    form->show(SW_SHOWNORMAL);
    GetWindowRect(form->Form, &outer);
    EXPECT_EQ(outer.left, 10);
    EXPECT_EQ(outer.top, 20);
}

TEST_F(MainFormTest, ResizingAnchorsTheTopBarAndWidensTheRows) {
    // The client grows by 128 px in width, from 272 to 400. The address field takes it all (169 +
    // 128 = 297) and the button moves by it (184 + 128 = 312). The lower bar keeps to the bottom
    // edge: 500 - 40 = 460.
    resizeClient(*form, 400, 500);
    EXPECT_EQ(boundsOf(form->HostEdit), (Rect{8, 8, 297, 21}));
    EXPECT_EQ(boundsOf(form->ConnectButton), (Rect{312, 8, 80, 24}));
    EXPECT_EQ(boundsOf(form->Panel1), (Rect{0, 460, 400, 40}));
    EXPECT_EQ(boundsOf(form->Button1), (Rect{8, 8, 80, 24}));
    const TRangeFrame& row = *form->RangeFrames[0];
    EXPECT_EQ(boundsOf(row.Frame).width, 396);
    EXPECT_EQ(boundsOf(row.OffsetEdit), (Rect{316, 0, 80, 24}));
    EXPECT_EQ(boundsOf(row.RangeLabel).width, 188);
}

TEST_F(MainFormTest, ScrollBoxShowsItsBarOnlyWhileRowsDoNotFit) {
    const int bar = GetSystemMetrics(SM_CXVSCROLL);
    // 81 px of bars, 4 of border: 199 px of client is one short of the content.
    resizeClient(*form, 272, 81 + 4 + 199);
    ASSERT_TRUE(hasVerticalBar(form->MainScroll->window()));
    // The bar takes its width out of the box's client area, so the rows must shrink by as much or
    // their right ends would lie outside it. The bar's width is a system setting, hence the call
    // above.
    const int width = 268 - bar;
    const TRangeFrame& row = *form->RangeFrames[7];
    EXPECT_EQ(boundsOf(row.Frame).width, width);
    // Only the label part gives way.
    EXPECT_EQ(boundsOf(row.OffsetEdit), (Rect{width - 80, 0, 80, 24}));
    EXPECT_EQ(boundsOf(row.ScaleEdit), (Rect{width - 184, 0, 80, 24}));

    // At 200 px the content fits exactly, so the bar must go and the row gets its full width back.
    resizeClient(*form, 272, 81 + 4 + 200);
    EXPECT_FALSE(hasVerticalBar(form->MainScroll->window()));
    EXPECT_EQ(boundsOf(row.Frame).width, 268);
}

TEST_F(MainFormTest, ScrollBoxMovesByArrowTrackAndThumb) {
    // The view is 96 px high and the content 200, so positions run from 0 to 200 - 96 = 104. A
    // line down gives 8, and a page of 96 from there lands exactly on 104, where the second page
    // down stays.
    resizeClient(*form, 272, 81 + 4 + 96);
    const HWND box = form->MainScroll->window();
    SendMessageW(box, WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(form->MainScroll->position(), 8);
    EXPECT_EQ(boundsOf(form->MainScroll->content()).y, -8);
    SendMessageW(box, WM_VSCROLL, SB_PAGEDOWN, 0);
    EXPECT_EQ(form->MainScroll->position(), 104);
    SendMessageW(box, WM_VSCROLL, SB_PAGEDOWN, 0);
    EXPECT_EQ(form->MainScroll->position(), 104) << "no further than the content";
    // The content follows a dragged thumb at once.
    SendMessageW(box, WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 30), 0);
    EXPECT_EQ(form->MainScroll->position(), 30);
}

TEST_F(MainFormTest, WindowScrollsItsBarsBelowTheirHeight) {
    // The two bars need 41 + 40 = 81 px. With only 60 the scroll box shrinks to nothing, the lower
    // bar follows directly at 41, and the window itself scrolls, by at most 81 - 60 = 21.
    resizeClient(*form, 272, 60);
    ASSERT_TRUE(hasVerticalBar(form->Form));
    // The width is read back instead of written as 272, since the window's own scroll bar now
    // takes part of it.
    const int width = clientRectOf(form->Form).width;
    EXPECT_EQ(boundsOf(form->Panel2), (Rect{0, 0, width, 41}));
    EXPECT_EQ(boundsOf(form->MainScroll->window()).height, 0);
    EXPECT_EQ(boundsOf(form->Panel1), (Rect{0, 41, width, 40}));

    SendMessageW(form->Form, WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(boundsOf(form->Panel2).y, -8);
    // A dragged thumb moves the bars only once it is let go.
    SendMessageW(form->Form, WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 15), 0);
    EXPECT_EQ(boundsOf(form->Panel2).y, -8);
    SendMessageW(form->Form, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 15), 0);
    EXPECT_EQ(boundsOf(form->Panel2).y, -15);
    // From 15 a page down would pass the end, so the position stops at 21.
    SendMessageW(form->Form, WM_VSCROLL, SB_PAGEDOWN, 0);
    EXPECT_EQ(form->formScrollPosition(), 21) << "81 px of bars in a 60-px window";

    // At exactly 81 px both bars fit: the scroll bar goes, and the scrolled position must go back
    // to 0 with it, or the top bar would stay partly out of sight.
    resizeClient(*form, 272, 81);
    EXPECT_FALSE(hasVerticalBar(form->Form));
    EXPECT_EQ(boundsOf(form->Panel2), (Rect{0, 0, 272, 41}));
}

TEST_F(MainFormTest, TabWalksTheWindowBothWays) {
    const std::vector<HWND> order = expectedOrder(form->ConnectButton);
    // If the list itself is wrong the test stops here, so a failure further down points to the
    // handling of the key.
    ASSERT_EQ(form->tabOrder(), order);
    std::vector<HWND> walked;
    for (std::size_t step = 0; step < order.size(); ++step) {
        pressKey(*form, VK_TAB);
        walked.push_back(GetFocus());
    }
    // The walk starts on the address field, so the first Tab lands on the second stop and the last
    // one wraps round to the first.
    std::vector<HWND> forward(order.begin() + 1, order.end());
    forward.push_back(order.front());
    EXPECT_EQ(walked, forward);

    walked.clear();
    for (std::size_t step = 0; step < order.size(); ++step) {
        pressKey(*form, VK_TAB, true);
        walked.push_back(GetFocus());
    }
    // The forward walk ended on the address field. Shift+Tab from there wraps to the last stop at
    // once, so the backward walk is the whole order reversed.
    EXPECT_EQ(walked, std::vector<HWND>(order.rbegin(), order.rend()));
}

TEST_F(MainFormTest, TabIntoAFieldSelectsItsText) {
    const HWND scale = form->RangeFrames[0]->ScaleEdit;
    SetWindowTextW(scale, L"12.5");
    // Two Tabs lead from the address field over the Connect button to the first scale field.
    // Setting its text beforehand does not select it, so the selection checked below comes from
    // the move.
    pressKey(*form, VK_TAB);
    pressKey(*form, VK_TAB);
    ASSERT_EQ(GetFocus(), scale);
    EXPECT_EQ(selection(scale), std::make_pair(DWORD{0}, DWORD{4}));
}

TEST_F(MainFormTest, TabScrollsTheLeastToShowAField) {
    // The scroll box shows 96 px of its 200.
    resizeClient(*form, 272, 81 + 4 + 96);
    const HWND lastField = form->RangeFrames[7]->OffsetEdit;
    pressKey(*form, VK_TAB, true);
    ASSERT_EQ(GetFocus(), form->Button1);
    pressKey(*form, VK_TAB, true);
    ASSERT_EQ(GetFocus(), lastField);
    // Its inner area (content y 178 to 198) ends at the bottom of the view.
    EXPECT_EQ(form->MainScroll->position(), 102);
    // Back at the top the view covers content y 0 to 96. Row 6 starts at 8 + 24 * 6 = 152, below
    // it, so the next focus change has to scroll.
    SendMessageW(form->MainScroll->window(), WM_VSCROLL, SB_TOP, 0);
    // Focus by mouse, or any other way, brings a field into view too.
    SetFocus(form->RangeFrames[6]->ScaleEdit);
    pump(*form);
    // Row 6 spans 152 to 176 and its inner area ends 2 px earlier, at 174; 174 - 96 = 78.
    EXPECT_EQ(form->MainScroll->position(), 78);
    // A field in view does not move.
    SetFocus(form->RangeFrames[5]->OffsetEdit);
    pump(*form);
    // The view now covers 78 to 174, and the inner area of row 5, from 130 to 150, lies within it.
    EXPECT_EQ(form->MainScroll->position(), 78);
    // Upwards, the inner top comes to the top of the view.
    SetFocus(form->RangeFrames[0]->ScaleEdit);
    pump(*form);
    // Row 0 starts at 8 below the bevel, so its inner top is at 10. Scrolling stops there and not
    // at 0, as it goes no further than needed.
    EXPECT_EQ(form->MainScroll->position(), 10);
}

TEST_F(MainFormTest, HiddenButtonsAreSkippedAndLeaveNoFocus) {
    // Enter on the focused Connect button clicks it; it hides, and its
    // replacement does not take the focus.
    SimulatedDevice device;
    SetWindowTextW(form->HostEdit, platform::toWide(device.hostText()).c_str());
    pressKey(*form, VK_TAB);
    ASSERT_EQ(GetFocus(), form->ConnectButton);
    pressKey(*form, VK_RETURN);
    EXPECT_FALSE(IsWindowVisible(form->ConnectButton));
    EXPECT_TRUE(IsWindowVisible(form->DisconnectButton));
    EXPECT_EQ(GetFocus(), form->Form) << "no control keeps the focus";
    EXPECT_EQ(form->tabOrder(), expectedOrder(form->DisconnectButton));

    // Tab goes on from the start of the order; Disconnect the same way back.
    pressKey(*form, VK_TAB);
    EXPECT_EQ(GetFocus(), form->HostEdit);
    pressKey(*form, VK_TAB);
    ASSERT_EQ(GetFocus(), form->DisconnectButton);
    pressKey(*form, VK_SPACE);
    // A button clicks when Space comes up, not when it goes down, so the release is sent as well.
    // The last argument carries what a real release has: a repeat count of 1 and the two top bits
    // set.
    SendMessageW(form->DisconnectButton, WM_KEYUP, VK_SPACE, 0xC0000001);
    pump(*form);
    EXPECT_TRUE(IsWindowVisible(form->ConnectButton));
    EXPECT_FALSE(IsWindowVisible(form->DisconnectButton));
    EXPECT_EQ(GetFocus(), form->Form);
    // A handle of 0 means that no device is connected.
    EXPECT_EQ(form->link().deviceHandle(), 0u);
}

TEST_F(MainFormTest, CaptionIsTheStatusLine) {
    // Update with no connection: every write answers "no connection".
    pressKey(*form, VK_TAB, true);
    ASSERT_EQ(GetFocus(), form->Button1);
    pressKey(*form, VK_RETURN);
    EXPECT_EQ(caption(), L"Error 60001 from ADC_SetRangeCal.");

    // A failed connect reports the thread's last error; an empty host is tried.
    SetWindowTextW(form->HostEdit, L"");
    // The form gets the notice a clicked button sends to its parent, so Connect runs without
    // moving the focus from where it is.
    SendMessageW(form->Form, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(form->ConnectButton), BN_CLICKED),
                 reinterpret_cast<LPARAM>(form->ConnectButton));
    EXPECT_EQ(caption(), L"Error " + std::to_wstring(WSAEINVAL) + L" from Connect.");
    EXPECT_TRUE(IsWindowVisible(form->ConnectButton));

    // A status in any text the core gives.
    form->setStatus("Error 4294967295 from ADC_SetRangeCal.");
    // This is the largest unsigned 32-bit value; the caption must carry it as given and not as -1.
    EXPECT_EQ(caption(), L"Error 4294967295 from ADC_SetRangeCal.");
    form->setStatus("Tarnwick");
    EXPECT_EQ(caption(), L"Tarnwick");
}

TEST_F(MainFormTest, BadEntryShowsTheErrorBoxAndChangesNothingElse) {
    const std::wstring before = caption();
    SetWindowTextW(form->RangeFrames[3]->OffsetEdit, L"abc ");
    // Shift+Tab from the address field wraps round to Update, and Enter then clicks it. The focus
    // stays there, so the later tries need Enter alone.
    pressKey(*form, VK_TAB, true);
    pressKey(*form, VK_RETURN);
    ASSERT_EQ(shownBoxes.size(), 1u);
    const ErrorBox& box = shownBoxes.front();
    EXPECT_EQ(box.text, L"'abc ' is not a valid floating point value.");
    // The box is titled with the application's title, which follows the name of the test program.
    EXPECT_EQ(box.caption, L"Win32-tests");
    EXPECT_EQ(box.style, static_cast<UINT>(MB_OK | MB_ICONERROR | MB_APPLMODAL));
    EXPECT_EQ(box.owner, form->Form);
    // There is no connection, and an Update that got as far as writing would show error 60001
    // here. The unchanged caption shows that the bad entry ends Update before it reports any
    // status.
    EXPECT_EQ(caption(), before);
    EXPECT_EQ(textOf(form->RangeFrames[3]->OffsetEdit), "abc ");

    // Too large for a double: the overflow message, with its full stop.
    SetWindowTextW(form->RangeFrames[3]->OffsetEdit, L"1e309");
    // The largest double is about 1.8e308, so 1e309 is well formed but out of range and gets a
    // message of its own.
    pressKey(*form, VK_RETURN);
    ASSERT_EQ(shownBoxes.size(), 2u);
    EXPECT_EQ(shownBoxes.back().text, L"Floating point overflow.");

    // Bytes that would act instead of show are spelled out.
    SetWindowTextW(form->RangeFrames[3]->OffsetEdit, L"\x1b[2J1\t");
    pressKey(*form, VK_RETURN);
    ASSERT_EQ(shownBoxes.size(), 3u);
    EXPECT_EQ(shownBoxes.back().text, L"'\\x1b[2J1\\t' is not a valid floating point value.");
}

// A calibration file's entries go into the rows with the user's decimal
// symbol, and Update sends the bits tarnwick-cli would; a file that cannot be
// read, or that leaves out a range, is named, line and all, and leaves every
// row as designed.
TEST_F(MainFormTest, OpensACalibrationFileIntoTheRows) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / "tarnwick-win32-file-test";
    std::filesystem::create_directories(folder);
    // Binary mode keeps the line ends exactly as given. The unnamed stream is closed at the end of
    // its statement, so the file is complete before its path is returned. The path is UTF-8, the
    // form in which the messages below are compared.
    const auto write = [&](const char* name, const std::string& content) {
        std::ofstream(folder / name, std::ios::binary) << content;
        return platform::toUtf8((folder / name).wstring());
    };
    const std::string bad = write("bad.csv", "range,scale,offset\n9,1,0\n");
    const std::string partial = write("partial.csv", "range,scale,offset\n3,0.998,0.0012\n");
    // This file gathers what must be accepted: a byte order mark, CRLF line ends, ranges out of
    // order, blanks around a value, numbers with no digit before or after the point, and the
    // smallest positive double.
    const std::string good = write("good.csv", "\xEF\xBB\xBFrange,scale,offset\r\n"
                                               "6, 0.5 ,-0\r\n"
                                               "1,2,1e-3\r\n"
                                               "0,1.0025,-0.004\r\n"
                                               "2,.5,5.\r\n"
                                               "3,0.998,0.0012\r\n"
                                               "4,2.5E+2,-123456.75\r\n"
                                               "5,1,0\r\n"
                                               "7,0.1,4.9406564584124654e-324\r\n");
    // The comma stays in force to the end of the test, so the entries are both written into the
    // rows and read back by Update with it.
    const DecimalSymbol comma(form->Form, L",");
    ASSERT_EQ(form->link().decimalSeparator(), ",");

    const std::vector<std::pair<std::string, std::string>> refused = {
        {bad, bad + ":2: unknown range \"9\"; range codes are 0 to 7."},
        {partial, partial +
                      ": ranges 0, 1, 2, 4, 5, 6, 7 are not in the file; the window writes all 8 "
                      "ranges at every Update, so it opens only a file that names each one; to "
                      "write only some ranges, use tarnwick-cli write."},
    };
    for (const auto& [path, message] : refused) {
        SCOPED_TRACE(path);
        // Earlier boxes are dropped so that exactly one is counted for each refused file.
        shownBoxes.clear();
        form->openCalibrationFile(path);
        ASSERT_EQ(shownBoxes.size(), 1u);
        EXPECT_EQ(platform::toUtf8(shownBoxes.front().text), message);
        // Every row is checked, not only those the file names: range 3 in the partial file is
        // valid, and yet must not reach its row.
        for (const TRangeFrame* row : form->RangeFrames) {
            EXPECT_EQ(textOf(row->ScaleEdit), "1");
            EXPECT_EQ(textOf(row->OffsetEdit), "0");
        }
    }

    shownBoxes.clear();
    form->openCalibrationFile(good);
    EXPECT_EQ(shownBoxes.size(), 0u);
    // Indexed by range code, not by the file's order. Only the decimal point is exchanged and the
    // rest stays as written: "2.5E+2" becomes "2,5E+2" and not 250, and " 0.5 " keeps its blanks.
    const std::vector<std::pair<std::string, std::string>> shown = {
        {"1,0025", "-0,004"},
        {"2", "1e-3"},
        {",5", "5,"},
        {"0,998", "0,0012"},
        {"2,5E+2", "-123456,75"},
        {"1", "0"},
        {" 0,5 ", "-0"},
        {"0,1", "4,9406564584124654e-324"},
    };
    for (std::size_t code = 0; code < shown.size(); ++code) {
        SCOPED_TRACE(code);
        EXPECT_EQ(textOf(form->RangeFrames[code]->ScaleEdit), shown[code].first);
        EXPECT_EQ(textOf(form->RangeFrames[code]->OffsetEdit), shown[code].second);
    }
    EXPECT_EQ(caption(), L"Tarnwick");

    // Update sends what tarnwick-cli write would for the file.
    SimulatedDevice device;
    SetWindowTextW(form->HostEdit, platform::toWide(device.hostText()).c_str());
    SendMessageW(form->Form, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(form->ConnectButton), BN_CLICKED),
                 reinterpret_cast<LPARAM>(form->ConnectButton));
    // Without a connection Update would only report an error, so the test ends here if Connect
    // failed.
    ASSERT_NE(form->link().deviceHandle(), 0u);
    // Connecting alone writes nothing, so the lines found later all come from Update.
    EXPECT_EQ(device.writes(), std::vector<std::string>{});
    SendMessageW(form->Form, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(form->Button1), BN_CLICKED),
                 reinterpret_cast<LPARAM>(form->Button1));
    EXPECT_EQ(shownBoxes.size(), 0u);
    EXPECT_EQ(caption(), L"Tarnwick");
    // The writes are expected in order of range code, though the file starts with range 6. The
    // numbers are what the comma text stands for: ",5" is 0.5 and "2,5E+2" is 250.
    EXPECT_EQ(device.waitForWrites(RangeCount),
              (std::vector<std::string>{
                  SimulatedDevice::writeLine(0, 1.0025, -0.004),
                  SimulatedDevice::writeLine(1, 2.0, 1e-3),
                  SimulatedDevice::writeLine(2, 0.5, 5.0),
                  SimulatedDevice::writeLine(3, 0.998, 0.0012),
                  SimulatedDevice::writeLine(4, 250.0, -123456.75),
                  SimulatedDevice::writeLine(5, 1.0, 0.0),
                  SimulatedDevice::writeLine(6, 0.5, -0.0),
                  SimulatedDevice::writeLine(7, 0.1, 4.9406564584124654e-324),
              }));
    SendMessageW(form->Form, WM_COMMAND,
                 MAKEWPARAM(GetDlgCtrlID(form->DisconnectButton), BN_CLICKED),
                 reinterpret_cast<LPARAM>(form->DisconnectButton));
    std::filesystem::remove_all(folder);
}

TEST_F(MainFormTest, FieldsTakeTextOfAnyLength) {
    // Typing stops at an edit field's limit, 32,767 characters unless lifted.
    std::vector<HWND> fields{form->HostEdit};
    for (const TRangeFrame* row : form->RangeFrames) {
        fields.push_back(row->ScaleEdit);
        fields.push_back(row->OffsetEdit);
    }
    for (HWND field : fields) {
        // 0x7ffffffe is what a single-line edit field reports once its limit has been lifted.
        EXPECT_GE(SendMessageW(field, EM_GETLIMITTEXT, 0, 0), 0x7ffffffe);
    }
}

TEST_F(MainFormTest, EnterInAFieldDoesNothing) {
    ASSERT_EQ(GetFocus(), form->HostEdit);
    pressKey(*form, VK_RETURN);
    // An attempt to connect would leave a trace either way: success swaps the buttons, and failure
    // changes the caption.
    EXPECT_TRUE(IsWindowVisible(form->ConnectButton));
    EXPECT_EQ(caption(), L"Tarnwick");
    EXPECT_EQ(textOf(form->HostEdit), "127.0.0.1");
}

TEST_F(MainFormTest, HostTextGoesInTheAnsiCodePage) {
    // The code page is a setting of the machine, and the bytes expected below hold for 1252 only.
    ASSERT_EQ(GetACP(), 1252u) << "the test expects Windows-1252 as the ANSI code page";
    SetWindowTextW(form->HostEdit, L" caf\u00e9 \u00b1");
    // Each accented or special character becomes a single byte, \xe9 and \xb1, where UTF-8 would
    // need two. The leading blank is kept.
    EXPECT_EQ(form->readHostText(), " caf\xe9 \xb1");
}

TEST_F(MainFormTest, DecimalSeparatorFollowsTheRegionalSettings) {
    wchar_t saved[4] = {};
    GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, saved, 4);
    // ASSERT_TRUE leaves only the lambda when it fails, not the test, so the steps after it still
    // run, the restoring one included.
    const auto settle = [this](const wchar_t* symbol) {
        ASSERT_TRUE(SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, symbol));
        SendMessageW(form->Form, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"intl"));
    };
    settle(L",");
    EXPECT_EQ(form->link().decimalSeparator(), ",");
    settle(L",,");
    EXPECT_EQ(form->link().decimalSeparator(), ".") << "longer than one character";
    // One character but two bytes in UTF-8, so the limit of one must count characters and not
    // bytes.
    settle(L"\u066b");
    EXPECT_EQ(form->link().decimalSeparator(), "\u066b");
    // Puts the user's symbol back. The check after it holds only where that symbol was a point to
    // begin with.
    settle(saved);
    EXPECT_EQ(form->link().decimalSeparator(), ".");
}

TEST_F(MainFormTest, ReactivationGivesTheFocusBack) {
    // A field other than the address is used, so that getting the focus back cannot be mistaken
    // for the focus the window sets when first shown.
    const HWND field = form->RangeFrames[2]->OffsetEdit;
    SetFocus(field);
    const HWND other = CreateWindowExW(0, L"STATIC", L"another program", WS_OVERLAPPED | WS_VISIBLE,
                                       0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    SetForegroundWindow(other);
    pump(*form);
    // If the other window never came to the front, the form would not have lost its focus and the
    // test would show nothing.
    ASSERT_EQ(GetForegroundWindow(), other);
    SetForegroundWindow(form->Form);
    pump(*form);
    EXPECT_EQ(GetFocus(), field);
    DestroyWindow(other);
}

TEST_F(MainFormTest, RepaintNowLeavesNoPaintingPending) {
    // What Connect does before its blocking call: the notice is uncovered...
    form->setConnectVisible(false);
    // The notice must have painting pending first, or the checks after repaintNow would hold even
    // if it did nothing.
    ASSERT_TRUE(GetUpdateRect(form->Label1, nullptr, FALSE));
    // ...and on the screen before the call, with nothing left to paint.
    form->repaintNow();
    const TRangeFrame& row = *form->RangeFrames[0];
    // Each window has an update region of its own, so children and grandchildren are asked one by
    // one.
    for (HWND window : {form->Form, form->Panel2, form->Label1, form->HostEdit,
                        form->MainScroll->window(), row.Frame, row.ScaleEdit, form->Panel1}) {
        EXPECT_FALSE(GetUpdateRect(window, nullptr, FALSE));
    }
    EXPECT_TRUE(IsWindowVisible(form->Label1));
}

TEST_F(MainFormTest, ClosingTheWindowEndsTheMessageLoop) {
    form->quitOnClose = true;
    SendMessageW(form->Form, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(form->Form));
    MSG message{};
    // The filter looks for WM_QUIT alone, and PM_REMOVE takes it out of the queue, where it would
    // otherwise meet the message loops of later tests.
    EXPECT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

// This test stands outside the fixture because SetUp shows the window at normal size, and here the
// first showing must be the minimised one.
TEST(MainFormStartTest, OpenedMinimisedFocusesTheAddressWhenRestored) {
    TMainForm form(*Application);
    form.quitOnClose = false;
    form.show(SW_SHOWMINIMIZED);
    pump(form);
    ASSERT_TRUE(IsIconic(form.Form));
    ShowWindow(form.Form, SW_RESTORE);
    pump(form);
    EXPECT_EQ(GetFocus(), form.HostEdit);
    DWORD start = 0;
    DWORD end = 0;
    SendMessageW(form.HostEdit, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(end - start, 9u);
}

TEST(ApplicationTest, TitleComesFromTheExecutableName) {
    // Renaming the test program changes this title and with it the caption of the error boxes
    // checked above.
    EXPECT_EQ(Application->title(), "Win32-tests");
}

} // namespace
} // namespace tarnwick::test
