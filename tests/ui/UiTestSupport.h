// Helpers shared by the window tests.
#pragma once

#include "FaultDriver.h"
#include "MainUnit.h"

#include <QMessageBox>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLineEdit;
class QScrollBar;

namespace tarnwick::test {

// A main window, shown and active, as the program opens it.
std::unique_ptr<TMainForm> showMainForm();

// What a screen reader is told a widget is called.
QString accessibleName(QWidget* widget);

// Replaces a field's text by typing, as a person would.
void typeInto(QLineEdit* field, const QString& text);

// The widgets that hold the focus after each of `steps` presses of Tab (or
// Shift+Tab), starting from the current focus.
std::vector<QWidget*> walkFocus(int steps, bool forward);

// Where a part of a scroll bar is, in its own coordinates.
QRect scrollBarPart(QScrollBar* bar, int subControl);

// Error boxes that the application would have shown, recorded instead of run,
// for as long as this object lives.
class ErrorBoxCapture {
public:
    struct Box {
        QString text;
        QString caption;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
        Qt::WindowModality modality;
    };

    ErrorBoxCapture();
    ~ErrorBoxCapture();
    ErrorBoxCapture(const ErrorBoxCapture&) = delete;
    ErrorBoxCapture& operator=(const ErrorBoxCapture&) = delete;

    const std::vector<Box>& boxes() const { return boxes_; }

private:
    std::vector<Box> boxes_;
    std::function<void(QMessageBox&)> previous_;
};

// The main window, shown and active, worked with the mouse and the keyboard
// for the runners of DeviceFaults.h; its error boxes are recorded.
class MainFormDriver final : public FaultDriver {
public:
    void typeHost(const std::string& host) override;
    void typeEntry(int range, bool offset, const std::string& text) override;
    void clickConnect() override;
    void clickDisconnect() override;
    void clickUpdate() override;
    std::string caption() override;
    bool connectOffered() override;
    bool disconnectOffered() override;
    bool connected() override;
    std::vector<std::string> takeErrorBoxes() override;

private:
    std::unique_ptr<TMainForm> form_ = showMainForm();
    ErrorBoxCapture errorBoxes_;
    std::size_t errorBoxesTaken_ = 0;
};

} // namespace tarnwick::test
