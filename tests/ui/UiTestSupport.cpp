/*
 * Works the real widgets for the window tests: it opens the main window, types, clicks, follows
 * the focus and records error boxes. ErrorBoxCapture swaps the application's showErrorBox handler
 * for its own and puts the old one back when it goes, so qApp must be a TTarnwickApplication by
 * then. MainFormDriver uses these helpers to carry out each step on its form and to report what
 * the form shows.
 */
#include "UiTestSupport.h"

#include "TarnwickApplication.h"

#include <QAccessible>
#include <QLineEdit>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTest>

namespace tarnwick::test {

std::unique_ptr<TMainForm> showMainForm() {
    auto form = std::make_unique<TMainForm>();
    form->show();
    form->activateWindow();
    // Without an active window QApplication::focusWidget() is null, and walkFocus sends its keys
    // there, so the run ends here instead of carrying on.
    if (!QTest::qWaitForWindowActive(form.get())) {
        qFatal("the main window did not become active");
    }
    return form;
}

QString accessibleName(QWidget* widget) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible != nullptr ? accessible->text(QAccessible::Name) : QString();
}

void typeInto(QLineEdit* field, const QString& text) {
    // The old text is deleted by a key of its own because an empty text sends no keys at all; the
    // field must end up empty then too.
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
}

std::vector<QWidget*> walkFocus(int steps, bool forward) {
    std::vector<QWidget*> visited;
    for (int step = 0; step < steps; ++step) {
        // Each press goes to the widget that has the focus at that moment. The starting widget is
        // not recorded, so 3 steps give 3 entries.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab,
                        forward ? Qt::NoModifier : Qt::ShiftModifier);
        visited.push_back(QApplication::focusWidget());
    }
    return visited;
}

// QScrollBar's own initStyleOption is protected, so the option is filled by hand. The style
// computes the parts from the range, page step and position, so a value left out would move the
// rectangle.
QRect scrollBarPart(QScrollBar* bar, int subControl) {
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.subControls = QStyle::SC_All;
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    if (bar->orientation() == Qt::Horizontal) {
        option.state |= QStyle::State_Horizontal;
    }
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                        static_cast<QStyle::SubControl>(subControl), bar);
}

ErrorBoxCapture::ErrorBoxCapture() {
    auto* application = static_cast<TTarnwickApplication*>(qApp);
    previous_ = application->showErrorBox;
    // The handler copies the details and returns without running the box, so no modal loop holds
    // up the test.
    application->showErrorBox = [this](QMessageBox& box) {
        boxes_.push_back({box.text(), box.windowTitle(), box.icon(), box.standardButtons(),
                          box.windowModality()});
    };
}

ErrorBoxCapture::~ErrorBoxCapture() {
    // Captures may nest if the inner one ends first; in another order a handler of a dead object
    // would be put back.
    static_cast<TTarnwickApplication*>(qApp)->showErrorBox = previous_;
}

void MainFormDriver::typeHost(const std::string& host) {
    typeInto(form_->HostEdit, QString::fromStdString(host));
}

void MainFormDriver::typeEntry(int range, bool offset, const std::string& text) {
    TRangeFrame* const row = form_->RangeFrames[static_cast<std::size_t>(range)];
    typeInto(offset ? row->OffsetEdit : row->ScaleEdit, QString::fromStdString(text));
}

void MainFormDriver::clickConnect() {
    QTest::mouseClick(form_->ConnectButton, Qt::LeftButton);
}

void MainFormDriver::clickDisconnect() {
    QTest::mouseClick(form_->DisconnectButton, Qt::LeftButton);
}

void MainFormDriver::clickUpdate() {
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
}

std::string MainFormDriver::caption() {
    return form_->windowTitle().toStdString();
}

bool MainFormDriver::connectOffered() {
    return form_->ConnectButton->isVisible();
}

bool MainFormDriver::disconnectOffered() {
    return form_->DisconnectButton->isVisible();
}

bool MainFormDriver::connected() {
    return form_->link().deviceHandle() != 0;
}

std::vector<std::string> MainFormDriver::takeErrorBoxes() {
    std::vector<std::string> texts;
    const auto& boxes = errorBoxes_.boxes();
    // The index is kept between calls, so each text is handed out once: after two boxes the first
    // call returns both, and the next returns none until a third arrives.
    for (; errorBoxesTaken_ < boxes.size(); ++errorBoxesTaken_) {
        texts.push_back(boxes[errorBoxesTaken_].text.toStdString());
    }
    return texts;
}

} // namespace tarnwick::test
