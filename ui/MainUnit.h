// The main window: the device address and the button spot on top, the eight
// range rows in a scrolling list, the Update button below, and the caption as
// the status line.
//
// The three buttons run the calibration link's Connect, Disconnect and Update
// through the shared CalibrationButtons; the link reaches the window only
// through the WindowOperations it implements. A bad entry ends Update with an
// exception that the application object's error box shows.
#pragma once

#include "CalibrationButtons.h"
#include "CalibrationLink.h"
#include "ErrorDisplay.h"
#include "RangeTable.h"
#include "RangeUnit.h"
#include "WindowOperations.h"
#include "WindowRecords.h"
#include "ui_MainUnit.h"

#include <QWidget>
#include <array>
#include <memory>

class QPushButton;
class QScrollBar;

namespace tarnwick {

class TMainForm : public QWidget,
                  private Ui::MainForm,
                  public WindowOperations,
                  private ErrorDisplay {
    Q_OBJECT

public:
    explicit TMainForm(QWidget* parent = nullptr);

    using Ui::MainForm::Bevel1;
    using Ui::MainForm::Button1;
    using Ui::MainForm::ConnectButton;
    using Ui::MainForm::DisconnectButton;
    using Ui::MainForm::HostEdit;
    using Ui::MainForm::Label1;
    using Ui::MainForm::MainScroll;
    using Ui::MainForm::Panel1;
    using Ui::MainForm::Panel2;

    // The rows by range code; the window owns them, this only refers to them.
    std::array<TRangeFrame*, RangeCount> RangeFrames{};

    const CalibrationLink& link() const { return link_; }
    // The window's own vertical scroll bar, shown only while the two bars do not fit.
    QScrollBar* formScrollBar() const { return formScrollBar_; }

    std::string readHostText() override;
    void setConnectVisible(bool visible) override;
    void setDisconnectVisible(bool visible) override;
    void repaintNow() override;
    void setStatus(std::string_view text) override;
    std::string readScaleText(std::int32_t range) override;
    std::string readOffsetText(std::int32_t range) override;

    // Puts the entry texts of the calibration file at `path` (the name's bytes
    // as the system gives them) into their rows, with the window's decimal
    // separator, sending nothing. A file that cannot be read, or that leaves
    // out a range, is shown in the error box, naming the file and the line,
    // and every row stays as it was.
    void openCalibrationFile(const std::string& path);
    // Keeps a record of each Update and each failed Connect in `folder`
    // from now on; a folder that cannot be used is shown in the error box,
    // and then none are kept.
    void keepRecords(const std::string& folder, const std::string& device,
                     const std::string& operatorName,
                     const std::optional<std::string>& signKey = std::nullopt);
    bool keepsRecords() const { return buttons_.keepsRecords(); }

    // Centred when first shown, as the outer window with its frame.
    void setVisible(bool visible) override;

protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void writeTexts();
    void arrange();
    void arrangeScrollContent();
    void showButton(QPushButton* button, bool visible);
    // Shows the "Connecting..." notice exactly while neither button covers it.
    void uncoverNotice();
    void showError(const std::exception& error) override;
    void readDecimalSeparator();

    CalibrationLink link_;
    CalibrationButtons buttons_{link_, *this};
    std::unique_ptr<WindowRecords> records_;
    QScrollBar* formScrollBar_ = nullptr;
    bool shownOnce_ = false;
    bool activatedOnce_ = false;
};

} // namespace tarnwick
