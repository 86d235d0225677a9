// What screen readers are told about the main window: that it is a window
// named by its caption, and that the "Connecting..." notice shows only while
// neither button covers it.
#include "MainUnit.h"
#include "TarnwickApplication.h"
#include "UiTests.h"

#include <QAccessible>
#include <QTest>

namespace tarnwick::test {

namespace {

bool reportedShowing(QWidget* widget) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible != nullptr && !accessible->state().invisible;
}

} // namespace

class AccessibilityTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void mainWindowIsAWindowNamedByItsCaption() {
        TMainForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&form);
        QVERIFY(accessible != nullptr);
        QCOMPARE(accessible->role(), QAccessible::Window);
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Tarnwick"));
        form.setStatus("Error 111 from Connect.");
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Error 111 from Connect."));
        // Its controls are still reachable below it.
        QVERIFY(accessible->childCount() > 0);
    }

    void noticeIsReportedOnlyWhileUncovered() {
        TMainForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(!reportedShowing(form.Label1));

        // Connect's and Disconnect's own steps, as the procedures take them.
        struct Step {
            const char* what;
            void (TMainForm::*operation)(bool);
            bool visible;
            bool noticeShowing;
        };
        const Step steps[] = {
            {"Connect hidden", &TMainForm::setConnectVisible, false, true},
            {"Disconnect shown", &TMainForm::setDisconnectVisible, true, false},
            {"Disconnect hidden", &TMainForm::setDisconnectVisible, false, true},
            {"Connect shown", &TMainForm::setConnectVisible, true, false},
        };
        for (const Step& step : steps) {
            (form.*step.operation)(step.visible);
            QVERIFY2(reportedShowing(form.Label1) == step.noticeShowing, step.what);
            QCOMPARE(form.Label1->isVisible(), step.noticeShowing);
        }

        // However a button comes to be hidden.
        form.ConnectButton->hide();
        QVERIFY(reportedShowing(form.Label1));
        form.ConnectButton->show();
        QVERIFY(!reportedShowing(form.Label1));
    }
};

std::unique_ptr<QObject> makeAccessibilityTest() {
    return std::make_unique<AccessibilityTest>();
}

} // namespace tarnwick::test

#include "AccessibilityTest.moc"
