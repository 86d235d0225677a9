/*
 * Drives the main window with simulated keys, clicks and resizes and compares geometry, focus,
 * texts and scroll positions with fixed values. The tests each make their own window, so no widget
 * state passes from one to the next, and a resize is followed by a turn of the event loop before
 * anything is measured. The expected numbers hang together: two bars of 41 and 40 px, a list
 * between them with a 2 px border, and 200 px of rows inside it. Changing one of these sizes
 * shifts the expectations of several tests.
 */
#include "Arrangement.h"
#include "QtGeometry.h"
#include "QuorvixLibrary.h"
#include "StatusTexts.h"
#include "TarnwickApplication.h"
#include "UiTestSupport.h"
#include "UiTests.h"

#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTest>

namespace tarnwick::test {

namespace {

constexpr const char* RangeLabels[] = {"0-10 V", "±10 V", "0-5 V", "±5 V",
                                       "0-2 V",  "±2 V",  "0-1 V", "±1 V"};

// The Tab order with `spotButton` visible in the button spot.
std::vector<QWidget*> tabOrder(TMainForm& form, QWidget* spotButton) {
    // Nineteen stops in all: the address, one button, two fields for each of the 8 rows, and
    // Button1. The button not given is expected to be hidden and so to be skipped.
    std::vector<QWidget*> order{form.HostEdit, spotButton};
    for (TRangeFrame* row : form.RangeFrames) {
        order.push_back(row->ScaleEdit);
        order.push_back(row->OffsetEdit);
    }
    order.push_back(form.Button1);
    return order;
}

// The centre in the coordinates of Panel2, as childAt wants it. Connect, Disconnect and Label1
// share one rectangle, so the result holds whichever of them is visible.
QPoint spotCentre(TMainForm& form) {
    return form.ConnectButton->geometry().center();
}

} // namespace

class MainFormTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void startsAsDesigned() {
        const auto form = showMainForm();
        QCOMPARE(form->windowTitle(), QStringLiteral("Tarnwick"));
        QCOMPARE(form->size(), QSize(272, 304));
        QCOMPARE(form->HostEdit->text(), QStringLiteral("127.0.0.1"));
        QCOMPARE(form->ConnectButton->text(), QStringLiteral("Connect"));
        QCOMPARE(form->DisconnectButton->text(), QStringLiteral("Disconnect"));
        QCOMPARE(form->Button1->text(), QStringLiteral("Update"));
        QCOMPARE(form->Label1->text(), QStringLiteral("Connecting..."));
        QCOMPARE(form->Label1->alignment(), Qt::AlignCenter);
        QVERIFY(form->ConnectButton->isVisible());
        QVERIFY(!form->DisconnectButton->isVisible());
        // With no default button, Return typed in a field presses nothing;
        // buttonsWorkFromTheKeyboard relies on that.
        for (QPushButton* button : {form->ConnectButton, form->DisconnectButton, form->Button1}) {
            QVERIFY(!button->isDefault());
            QVERIFY(button->isEnabled());
        }

        // The first control in the Tab order has the focus, its text selected.
        QCOMPARE(QApplication::focusWidget(), form->HostEdit);
        QCOMPARE(form->HostEdit->selectedText(), QStringLiteral("127.0.0.1"));

        // The rows by range code, from the top, owned by the window.
        for (int code = 0; code < 8; ++code) {
            TRangeFrame* row = form->RangeFrames[code];
            QVERIFY(form->isAncestorOf(row));
            QCOMPARE(row->parentWidget(), form->MainScroll->widget());
            QCOMPARE(row->RangeLabel->text(), QString::fromUtf8(RangeLabels[code]));
            QCOMPARE(row->ScaleEdit->text(), QStringLiteral("1"));
            QCOMPARE(row->OffsetEdit->text(), QStringLiteral("0"));
            // The rows start below the 8 px of Bevel1 and are 24 px high: code 7 lies at 8 + 24 *
            // 7 = 176 and ends at 200, the content height that the scrolling tests count with.
            QCOMPARE(row->geometry(), QRect(0, 8 + 24 * code, 268, 24));
        }
        QCOMPARE(form->Bevel1->geometry(), QRect(0, 0, 268, 8));
    }

    void designedGeometry() {
        const auto form = showMainForm();
        // From top to bottom the parts fill the window without a gap: 41 + 223 + 40 = 304. The
        // list's border takes 2 px on each side, which leaves 268 by 219 for the rows; their 200
        // px fit, so no scroll bar shows.
        QCOMPARE(form->Panel2->geometry(), QRect(0, 0, 272, 41));
        QCOMPARE(form->MainScroll->geometry(), QRect(0, 41, 272, 223));
        QCOMPARE(form->MainScroll->viewport()->geometry(), QRect(2, 2, 268, 219));
        QCOMPARE(form->Panel1->geometry(), QRect(0, 264, 272, 40));
        QCOMPARE(form->HostEdit->geometry(), QRect(8, 8, 169, 21));
        for (QWidget* spot :
             {static_cast<QWidget*>(form->ConnectButton),
              static_cast<QWidget*>(form->DisconnectButton), static_cast<QWidget*>(form->Label1)}) {
            QCOMPARE(spot->geometry(), QRect(184, 8, 80, 24));
        }
        QCOMPARE(form->Button1->geometry(), QRect(8, 8, 80, 24));
        QVERIFY(!form->MainScroll->verticalScrollBar()->isVisible());
        QVERIFY(!form->MainScroll->horizontalScrollBar()->isVisible());
        QVERIFY(!form->formScrollBar()->isVisible());

        // One row stands for the others. Its widths add up to the viewport's: 60 + 24 + 80 + 24 +
        // 80 = 268.
        const TRangeFrame* row = form->RangeFrames[3];
        QCOMPARE(row->RangeLabel->geometry(), QRect(0, 0, 60, 24));
        QCOMPARE(row->ScaleLabel->geometry(), QRect(60, 0, 24, 24));
        QCOMPARE(row->ScaleEdit->geometry(), QRect(84, 0, 80, 24));
        QCOMPARE(row->OffsetLabel->geometry(), QRect(164, 0, 24, 24));
        QCOMPARE(row->OffsetEdit->geometry(), QRect(188, 0, 80, 24));
    }

    void centredOnThePrimaryScreen() {
        const auto form = showMainForm();
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // centredPosition is given the size alone, so the screen's own top left corner is added;
        // that matters where the primary screen does not start at (0, 0).
        QCOMPARE(form->frameGeometry().topLeft(),
                 screen.topLeft() + toQPoint(centredPosition(fromQSize(screen.size()))));
        // Only at the first showing.
        form->move(10, 20);
        form->hide();
        form->show();
        QCOMPARE(form->frameGeometry().topLeft(), QPoint(10, 20));
    }

    void fontAndIcon() {
        const auto form = showMainForm();
        for (QWidget* widget : form->findChildren<QWidget*>()) {
            QCOMPARE(widget->font().family(), QStringLiteral("MS Sans Serif"));
            QCOMPARE(widget->font().pixelSize(), 11);
        }
        QVERIFY(!form->windowIcon().pixmap(48).isNull());
        QCOMPARE(QImage(QStringLiteral(":/icons/tarnwick.png")).size(), QSize(256, 256));
    }

    void accessibleNames() {
        const auto form = showMainForm();
        QCOMPARE(accessibleName(form->HostEdit), QStringLiteral("Device address"));
        QCOMPARE(accessibleName(form->ConnectButton), QStringLiteral("Connect"));
        QCOMPARE(accessibleName(form->DisconnectButton), QStringLiteral("Disconnect"));
        QCOMPARE(accessibleName(form->Button1), QStringLiteral("Update"));
        for (int code = 0; code < 8; ++code) {
            const QString range = QString::fromUtf8(RangeLabels[code]);
            QCOMPARE(accessibleName(form->RangeFrames[code]->ScaleEdit), "Scale " + range);
            QCOMPARE(accessibleName(form->RangeFrames[code]->OffsetEdit), "Offset " + range);
        }
    }

    void resizing_data() {
        QTest::addColumn<QSize>("client");
        QTest::addColumn<QRect>("hostEdit");
        QTest::addColumn<int>("spotLeft");
        QTest::addColumn<QRect>("mainScroll");
        QTest::addColumn<int>("bottomBarTop");
        QTest::addColumn<bool>("rowsScroll");
        // The figures follow from the client size: the address field is 103 px narrower than the
        // window, the button spot starts 88 px before its right edge, the list is 81 px shorter
        // and the bottom bar starts 40 px above the lower edge. Heights 285 and 284 lie on either
        // side of the limit: the list's client area is 285 - 81 - 4 = 200, just enough for the
        // rows, then 199.
        QTest::newRow("wider") << QSize(400, 304) << QRect(8, 8, 297, 21) << 312
                               << QRect(0, 41, 400, 223) << 264 << false;
        QTest::newRow("client of the list exactly 200")
            << QSize(272, 285) << QRect(8, 8, 169, 21) << 184 << QRect(0, 41, 272, 204) << 245
            << false;
        QTest::newRow("client of the list 199") << QSize(272, 284) << QRect(8, 8, 169, 21) << 184
                                                << QRect(0, 41, 272, 203) << 244 << true;
        QTest::newRow("shorter and wider") << QSize(350, 181) << QRect(8, 8, 247, 21) << 262
                                           << QRect(0, 41, 350, 100) << 141 << true;
    }

    void resizing() {
        const auto form = showMainForm();
        QFETCH(QSize, client);
        form->resize(client);
        // Lets the events queued by the resize be handled, so that the layout is settled before it
        // is measured.
        QTest::qWait(0);
        QTEST(form->HostEdit->geometry(), "hostEdit");
        QFETCH(int, spotLeft);
        QCOMPARE(form->ConnectButton->geometry(), QRect(spotLeft, 8, 80, 24));
        QCOMPARE(form->Label1->geometry(), QRect(spotLeft, 8, 80, 24));
        QTEST(form->MainScroll->geometry(), "mainScroll");
        QFETCH(int, bottomBarTop);
        QCOMPARE(form->Panel1->geometry(), QRect(0, bottomBarTop, client.width(), 40));
        QCOMPARE(form->Button1->geometry(), QRect(8, 8, 80, 24));

        QFETCH(bool, rowsScroll);
        QScrollBar* bar = form->MainScroll->verticalScrollBar();
        QCOMPARE(bar->isVisible(), rowsScroll);
        QVERIFY(!form->MainScroll->horizontalScrollBar()->isVisible());
        // The rows fill the list's client area, narrowed by its scroll bar.
        const int rowWidth = client.width() - 4 - (rowsScroll ? bar->width() : 0);
        QVERIFY(bar->width() > 0);
        for (TRangeFrame* row : form->RangeFrames) {
            QCOMPARE(row->width(), rowWidth);
            // The two small labels and the two fields take 24 + 80 + 24 + 80 = 208 px; the range
            // label gets what is left.
            QCOMPARE(row->RangeLabel->width(), rowWidth - 208);
            QCOMPARE(row->OffsetEdit->geometry(), QRect(rowWidth - 80, 0, 80, 24));
            QCOMPARE(row->ScaleEdit->geometry(), QRect(rowWidth - 184, 0, 80, 24));
        }
        if (rowsScroll) {
            // The bar reaches as far as the rows overhang: 200 - 199 = 1 for the client height
            // 284, and 200 - 96 = 104 for 181.
            QCOMPARE(bar->maximum(), 200 - form->MainScroll->viewport()->height());
        }
    }

    void windowScrollsItsBarsWhenTheyDoNotFit() {
        const auto form = showMainForm();
        // The bars need 41 + 40 = 81 px, so a height of 60 leaves the list nothing and the window
        // 21 px to scroll.
        form->resize(272, 60);
        QTest::qWait(0);
        QScrollBar* bar = form->formScrollBar();
        QVERIFY(bar->isVisible());
        QCOMPARE(bar->geometry(), QRect(272 - bar->width(), 0, bar->width(), 60));
        QCOMPARE(bar->maximum(), 21);
        QCOMPARE(bar->pageStep(), 60);
        const int width = 272 - bar->width();
        QCOMPARE(form->Panel2->geometry(), QRect(0, 0, width, 41));
        QCOMPARE(form->MainScroll->geometry(), QRect(0, 41, width, 0));
        QCOMPARE(form->Panel1->geometry(), QRect(0, 41, width, 40));
        QCOMPARE(form->ConnectButton->geometry(), QRect(width - 88, 8, 80, 24));

        // 8 px per arrow click.
        QTest::mouseClick(bar, Qt::LeftButton, {},
                          scrollBarPart(bar, QStyle::SC_ScrollBarAddLine).center());
        QCOMPARE(bar->value(), 8);
        QCOMPARE(form->Panel2->y(), -8);
        QCOMPARE(form->Panel1->y(), 33);

        // A dragged thumb moves the bars only when it is let go.
        const QPoint thumb = scrollBarPart(bar, QStyle::SC_ScrollBarSlider).center();
        QTest::mousePress(bar, Qt::LeftButton, {}, thumb);
        QTest::mouseMove(bar, thumb - QPoint(0, 10));
        QVERIFY(bar->sliderPosition() < 8);
        QCOMPARE(bar->value(), 8);
        QCOMPARE(form->Panel2->y(), -8);
        QTest::mouseRelease(bar, Qt::LeftButton, {}, thumb - QPoint(0, 10));
        QCOMPARE(bar->value(), bar->sliderPosition());
        QCOMPARE(form->Panel2->y(), -bar->value());

        // Tall enough again: the window's own scrolling ends.
        form->resize(272, 304);
        QTest::qWait(0);
        QVERIFY(!bar->isVisible());
        QCOMPARE(form->Panel2->geometry(), QRect(0, 0, 272, 41));
        QCOMPARE(form->Panel1->geometry(), QRect(0, 264, 272, 40));
    }

    void listScrolling() {
        const auto form = showMainForm();
        form->resize(272, 141);
        QTest::qWait(0);
        QScrollBar* bar = form->MainScroll->verticalScrollBar();
        // 141 - 81 leaves 60 px for the list and 56 inside its border, so 200 - 56 = 144 px can be
        // scrolled.
        QCOMPARE(form->MainScroll->viewport()->height(), 56);
        QCOMPARE(bar->maximum(), 144);

        QTest::mouseClick(bar, Qt::LeftButton, {},
                          scrollBarPart(bar, QStyle::SC_ScrollBarAddLine).center());
        QCOMPARE(bar->value(), 8);
        QTest::mouseClick(bar, Qt::LeftButton, {},
                          scrollBarPart(bar, QStyle::SC_ScrollBarAddPage).center());
        // A page is the height of the view, 56 px, so 8 becomes 64; the arrow up then takes 8 off
        // again.
        QCOMPARE(bar->value(), 64);
        QTest::mouseClick(bar, Qt::LeftButton, {},
                          scrollBarPart(bar, QStyle::SC_ScrollBarSubLine).center());
        QCOMPARE(bar->value(), 56);
        QCOMPARE(form->MainScroll->widget()->y(), -56);

        // While the thumb is dragged the rows follow at once.
        const QPoint thumb = scrollBarPart(bar, QStyle::SC_ScrollBarSlider).center();
        QTest::mousePress(bar, Qt::LeftButton, {}, thumb);
        QTest::mouseMove(bar, thumb + QPoint(0, 10));
        QVERIFY(bar->value() > 56);
        QCOMPARE(form->MainScroll->widget()->y(), -bar->value());
        QTest::mouseRelease(bar, Qt::LeftButton, {}, thumb + QPoint(0, 10));
    }

    void tabOrder_data() {
        QTest::addColumn<bool>("connected");
        QTest::newRow("Connect shown") << false;
        QTest::newRow("Disconnect shown") << true;
    }

    void tabOrder() {
        const auto form = showMainForm();
        QFETCH(bool, connected);
        form->setConnectVisible(!connected);
        form->setDisconnectVisible(connected);
        // The slot of the same name hides the free function inside the class, hence the test:: in
        // front of the call.
        std::vector<QWidget*> order =
            test::tabOrder(*form, connected ? static_cast<QWidget*>(form->DisconnectButton)
                                            : static_cast<QWidget*>(form->ConnectButton));

        form->HostEdit->setFocus(Qt::OtherFocusReason);
        // The walk starts at HostEdit, so the first Tab reaches the second stop and the nineteenth
        // comes round to HostEdit again.
        std::vector<QWidget*> forward(order.begin() + 1, order.end());
        forward.push_back(form->HostEdit);
        QCOMPARE(walkFocus(static_cast<int>(forward.size()), true), forward);

        // Relies on the forward walk having ended at HostEdit: from there the first step back
        // wraps round to Button1, and the last one arrives at HostEdit.
        std::vector<QWidget*> backward(order.rbegin(), order.rend());
        QCOMPARE(walkFocus(static_cast<int>(backward.size()), false), backward);
    }

    void keyboardFocusSelectsTheEntry() {
        const auto form = showMainForm();
        // Tab into a field selects all of it.
        form->ConnectButton->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(form->ConnectButton, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), form->RangeFrames[0]->ScaleEdit);
        QCOMPARE(form->RangeFrames[0]->ScaleEdit->selectedText(), QStringLiteral("1"));
        // Shift+Tab as well.
        form->Button1->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(form->Button1, Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(form->RangeFrames[7]->OffsetEdit->selectedText(), QStringLiteral("0"));
        // A click places the cursor and selects nothing.
        QLineEdit* clicked = form->RangeFrames[1]->OffsetEdit;
        QTest::mouseClick(clicked, Qt::LeftButton, {}, clicked->rect().center());
        QCOMPARE(QApplication::focusWidget(), clicked);
        QVERIFY(!clicked->hasSelectedText());
    }

    void buttonSpotShowsOneOfThree() {
        const auto form = showMainForm();
        const QPoint centre = spotCentre(*form);
        QCOMPARE(form->Panel2->childAt(centre), form->ConnectButton);
        form->setConnectVisible(false);
        // childAt passes over hidden widgets, so with both buttons hidden it finds the label;
        // nothing had to be done to show it.
        QCOMPARE(form->Panel2->childAt(centre), form->Label1);
        form->setDisconnectVisible(true);
        QCOMPARE(form->Panel2->childAt(centre), form->DisconnectButton);
        form->setDisconnectVisible(false);
        QCOMPARE(form->Panel2->childAt(centre), form->Label1);
    }

    void hidingTheFocusedButtonLeavesNoFocus() {
        const auto form = showMainForm();
        form->ConnectButton->setFocus(Qt::TabFocusReason);
        form->setConnectVisible(false);
        // Qt by itself would pass the focus of a hidden widget on to the next one in the Tab
        // order. Here it must go nowhere, and showing Disconnect afterwards must not draw it
        // either.
        QCOMPARE(QApplication::focusWidget(), nullptr);
        form->setDisconnectVisible(true);
        QCOMPARE(QApplication::focusWidget(), nullptr);
        // A button hidden while something else has the focus leaves it alone.
        form->HostEdit->setFocus(Qt::OtherFocusReason);
        form->setDisconnectVisible(false);
        QCOMPARE(QApplication::focusWidget(), form->HostEdit);
    }

    void focusedFieldScrollsIntoView() {
        const auto form = showMainForm();
        form->resize(272, 181);
        QTest::qWait(0);
        QScrollBar* bar = form->MainScroll->verticalScrollBar();
        // 181 - 81 - 4 = 96 px of the rows' 200 are in view.
        QCOMPARE(form->MainScroll->viewport()->height(), 96);

        // Backwards from Update into the last row: its inner area meets the bottom,
        // the field's lower border stays just out of view.
        form->Button1->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(form->Button1, Qt::Key_Tab, Qt::ShiftModifier);
        // The last row covers 176 to 200 and its field has a 2 px border, so the inner area ends
        // at 198: 198 - 96 = 102, 2 px short of the bar's end at 104.
        QCOMPARE(bar->value(), 102);

        // From the button spot into the first row: its inner area meets the top.
        form->ConnectButton->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(form->ConnectButton, Qt::Key_Tab);
        QCOMPARE(bar->value(), 10);

        // On through rows already in view, then one row beyond.
        const std::vector<int> positions = walkScrollPositions(*form, 9);
        // Seven Tabs go through the fields up to range 3, whose inner area ends at 102 and is in
        // view down to 10 + 96 = 106. The eighth enters range 4, whose inner area ends at 126, so
        // the list moves to 126 - 96 = 30; the ninth stays in that row.
        QCOMPARE(positions, (std::vector<int>{10, 10, 10, 10, 10, 10, 10, 30, 30}));

        // A click on a field partly out of view scrolls by the least amount.
        bar->setValue(90);
        // Range 3 begins at 80, so with the list at 90 its upper 10 px are hidden. The click 20 px
        // down the field hits the visible part, and the list goes back to the inner area's top at
        // 82.
        QLineEdit* partly = form->RangeFrames[3]->ScaleEdit;
        QTest::mouseClick(partly, Qt::LeftButton, {}, QPoint(10, 20));
        QCOMPARE(bar->value(), 82);
    }

    void fieldTallerThanTheViewGoesToTheTop() {
        const auto form = showMainForm();
        form->resize(272, 95);
        QTest::qWait(0);
        QScrollBar* bar = form->MainScroll->verticalScrollBar();
        // The inner area of a field is 20 px high and the view 10 px, so it cannot fit and its top
        // decides: 32 + 2 = 34 for range 1, 56 + 2 = 58 for range 2. The second field of the same
        // row leaves the list where it is.
        QCOMPARE(form->MainScroll->viewport()->height(), 10);
        form->RangeFrames[1]->OffsetEdit->setFocus(Qt::OtherFocusReason);
        QCOMPARE(bar->value(), 34);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(bar->value(), 58);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(bar->value(), 58);
    }

    void buttonsWorkFromTheKeyboard_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Space") << int(Qt::Key_Space);
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
    }

    void buttonsWorkFromTheKeyboard() {
        const auto form = showMainForm();
        QFETCH(int, key);
        // No button is the window's default: the key does nothing in a field.
        QTest::keyClick(form->HostEdit, Qt::Key(key));
        QCOMPARE(form->windowTitle(), QStringLiteral("Tarnwick"));
        // Update with no connection open reports the library's answer.
        form->Button1->setFocus(Qt::TabFocusReason);
        QTest::keyClick(form->Button1, Qt::Key(key));
        // The title carries the outcome of an update, so it also proves that the key pressed the
        // button; the unchanged title above proves that it did not from the field.
        QCOMPARE(form->windowTitle().toStdString(), updateErrorStatus(quorvix::ErrorNoConnection));
    }

    void decimalSeparatorFollowsTheLocale() {
        const QLocale original;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        auto form = std::make_unique<TMainForm>();
        QCOMPARE(form->link().decimalSeparator(), std::string(","));

        // A change announced while the program runs applies at once.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QEvent changed(QEvent::LocaleChange);
        // sendEvent delivers the event before it returns, so the check can follow at once. The
        // event carries no locale itself, which is why the default is changed first.
        QCoreApplication::sendEvent(qApp, &changed);
        QCOMPARE(form->link().decimalSeparator(), std::string("."));
        QLocale::setDefault(original);
    }

private:
    // The list's scroll position after each of `steps` presses of Tab.
    static std::vector<int> walkScrollPositions(TMainForm& form, int steps) {
        // Each press goes to the widget that has the focus at that moment, so the walk goes on
        // from where the caller left it; some widget must have the focus when it starts.
        std::vector<int> positions;
        for (int step = 0; step < steps; ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            positions.push_back(form.MainScroll->verticalScrollBar()->value());
        }
        return positions;
    }
};

std::unique_ptr<QObject> makeMainFormTest() {
    return std::make_unique<MainFormTest>();
}

} // namespace tarnwick::test

#include "MainFormTest.moc"
