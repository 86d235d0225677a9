// The main window: the device address and the button spot on top, the eight
// range rows in a scrolling list, the Update button below, and the caption as
// the status line.
//
// The three buttons run the calibration link's Connect, Disconnect and Update
// through the shared CalibrationButtons; the link reaches the window only
// through the WindowOperations it implements.
// A bad entry ends Update with an exception that the application's error box
// shows. Tab, Shift+Tab and Enter are handled in processMessage(), before a
// key reaches the focused control, in the window's own order.
#pragma once

#include "BaseWindow.h"
#include "CalibrationButtons.h"
#include "CalibrationLink.h"
#include "ErrorDisplay.h"
#include "Panel.h"
#include "RangeTable.h"
#include "RangeUnit.h"
#include "ScrollBox.h"
#include "WindowOperations.h"
#include "WindowRecords.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <windows.h>

namespace tarnwick {

class TTarnwickApplication;

class TMainForm : public WindowOperations, private ErrorDisplay, public BaseWindow<TMainForm> {
public:
    static constexpr wchar_t ClassName[] = L"TMainForm";
    static constexpr bool PassesNoticesUp = false;

    explicit TMainForm(const TTarnwickApplication& application);
    ~TMainForm() override;
    TMainForm(const TMainForm&) = delete;
    TMainForm& operator=(const TMainForm&) = delete;

    // Shows the window, centred at its first showing, as `showCommand` asks.
    void show(int showCommand);
    // Puts the entry texts of the calibration file at `path` (UTF-8) into
    // their rows, with the window's decimal separator, sending nothing. A file
    // that cannot be read, or that leaves out a range, is shown in the error
    // box, naming the file and the line, and every row stays as it was.
    void openCalibrationFile(const std::string& path);
    // Keeps a record of each Update and each failed Connect in `folder`
    // (UTF-8) from now on; a folder that cannot be used is shown in the error
    // box, and then none are kept.
    void keepRecords(const std::string& folder, const std::string& device,
                     const std::string& operatorName,
                     const std::optional<std::string>& signKey = std::nullopt);
    bool keepsRecords() const { return buttons_.keepsRecords(); }
    // Dispatches one message of the thread, keyboard navigation first.
    void processMessage(const MSG& message);
    // Whether closing the window ends the message loop; the tests keep theirs.
    bool quitOnClose = true;

    HWND Form = nullptr;
    HWND Panel2 = nullptr;
    std::unique_ptr<TScrollBox> MainScroll;
    HWND Panel1 = nullptr;
    HWND Button1 = nullptr;
    HWND HostEdit = nullptr;
    HWND ConnectButton = nullptr;
    HWND DisconnectButton = nullptr;
    HWND Label1 = nullptr;
    HWND Bevel1 = nullptr;

    // The rows by range code; the window owns them, this only refers to them.
    std::array<TRangeFrame*, RangeCount> RangeFrames{};

    const CalibrationLink& link() const { return link_; }
    // The controls that Tab visits, in order, as things stand.
    std::vector<HWND> tabOrder() const;
    // The window's own scroll position, nonzero only while the bars do not fit.
    int formScrollPosition() const { return formScrollPosition_; }

    std::string readHostText() override;
    void setConnectVisible(bool visible) override;
    void setDisconnectVisible(bool visible) override;
    void repaintNow() override;
    void setStatus(std::string_view text) override;
    std::string readScaleText(std::int32_t range) override;
    std::string readOffsetText(std::int32_t range) override;

private:
    friend class BaseWindow<TMainForm>;
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    void FormCreate();
    void arrange();
    void arrangeRows(int width);
    void onCommand(int id, int code, HWND control);
    void onActivate(bool active);
    void onFormScroll(WORD request, int thumb);
    bool handleKey(const MSG& message);
    void moveFocus(bool forward);
    void showButton(HWND button, bool visible);
    void showError(const std::exception& error) override;
    // The window's error display, for the windows inside it.
    ErrorDisplay& errors() { return *this; }
    void readDecimalSeparator();

    const TTarnwickApplication& application_;
    CalibrationLink link_;
    CalibrationButtons buttons_{link_, *this};
    std::unique_ptr<WindowRecords> records_;
    std::vector<std::unique_ptr<TRangeFrame>> rows_;
    TPanel topBar_;
    TPanel bottomBar_;
    bool shownOnce_ = false;
    bool activatedOnce_ = false;
    HWND lastFocus_ = nullptr;
    int formScrollPosition_ = 0;
    bool arranging_ = false;
    // Set once every control exists; messages before that go to the system.
    bool ready_ = false;
};

} // namespace tarnwick
