/*
 * Drives the main form through its widgets against a simulated device and checks both ends: the
 * writes that reach the device and what the form then shows. A case types a host, clicks Connect,
 * edits range fields and clicks Button1, which sends the ranges in order from 0 to 7. The window
 * title doubles as the status line, so it is where failures are looked for. Unusable entries go to
 * an error box instead and leave the title alone. Each case declares its device before its form,
 * so the form is destroyed first.
 */
#include "Quorvix.h"
#include "RefusingPort.h"
#include "SimulatedDevice.h"
#include "StatusTexts.h"
#include "UiTestSupport.h"
#include "UiTests.h"

#include <QTest>
#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

namespace tarnwick::test {

namespace {

using Lines = std::vector<std::string>;

// Leaves checking the outcome to the caller, which can look at the title or the device handle
// after the click.
void connectTo(TMainForm& form, const SimulatedDevice& device) {
    typeInto(form.HostEdit, QString::fromStdString(device.hostText()));
    QTest::mouseClick(form.ConnectButton, Qt::LeftButton);
}

} // namespace

class MainFormDeviceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void connectUpdateDisconnect() {
        SimulatedDevice device;
        const auto form = showMainForm();
        connectTo(*form, device);
        QCOMPARE(form->windowTitle(), QStringLiteral("Tarnwick"));
        QVERIFY(form->link().deviceHandle() != 0);
        QVERIFY(!form->ConnectButton->isVisible());
        QVERIFY(form->DisconnectButton->isVisible());
        // The pressed button hid itself; nothing has the focus, not even the
        // button shown in its place.
        QCOMPARE(QApplication::focusWidget(), nullptr);

        // Typed entries arrive bit for bit, each range with its own pair.
        typeInto(form->RangeFrames[0]->ScaleEdit, QStringLiteral(" 1.5 "));
        // As doubles, -0.0 and 0.0 compare equal, so the check below is made on the written lines
        // rather than on numbers.
        typeInto(form->RangeFrames[2]->OffsetEdit, QStringLiteral("-0"));
        typeInto(form->RangeFrames[3]->ScaleEdit, QStringLiteral("2.5e-3"));
        typeInto(form->RangeFrames[5]->OffsetEdit, QStringLiteral(".5"));
        // Far below the smallest double, this is expected to arrive as 0.0 without an error,
        // whereas an entry too large for a double is refused.
        typeInto(form->RangeFrames[7]->ScaleEdit, QStringLiteral("1e-400"));
        typeInto(form->RangeFrames[7]->OffsetEdit, QStringLiteral("1E+2"));
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        // A range left alone sends scale 1 and offset 0. Starting from those lines and replacing
        // the edited ones also proves that ranges 1, 4 and 6 were not disturbed.
        Lines expected = SimulatedDevice::untouchedWrites();
        expected[0] = SimulatedDevice::writeLine(0, 1.5, 0.0);
        expected[2] = SimulatedDevice::writeLine(2, 1.0, -0.0);
        expected[3] = SimulatedDevice::writeLine(3, 0.0025, 0.0);
        expected[5] = SimulatedDevice::writeLine(5, 1.0, 0.5);
        expected[7] = SimulatedDevice::writeLine(7, 0.0, 100.0);
        QCOMPARE(device.waitForWrites(8), expected);
        QCOMPARE(form->windowTitle(), QStringLiteral("Tarnwick"));

        form->DisconnectButton->setFocus(Qt::TabFocusReason);
        QTest::keyClick(form->DisconnectButton, Qt::Key_Space);
        QCOMPARE(form->link().deviceHandle(), 0u);
        QVERIFY(form->ConnectButton->isVisible());
        QVERIFY(!form->DisconnectButton->isVisible());
        QCOMPARE(QApplication::focusWidget(), nullptr);
    }

    void statusLineReportsFailures() {
        // Two failures are set up so that the test can tell which one the status line keeps. It
        // must show the 7 and not let the 9 replace it, and a failed write must not stop the rest:
        // all eight are still expected.
        SimulatedDevice device({"--fail", "2=7", "--fail", "4=9"});
        const auto form = showMainForm();

        // Nothing listens there: the connect fails with its errno.
        const RefusingPort refusing;
        typeInto(form->HostEdit, QString::fromStdString(refusing.hostText()));
        form->ConnectButton->setFocus(Qt::TabFocusReason);
        QTest::keyClick(form->ConnectButton, Qt::Key_Return);
        QCOMPARE(form->windowTitle().toStdString(), connectErrorStatus(ECONNREFUSED));
        QVERIFY(form->ConnectButton->isVisible());
        QVERIFY(!form->DisconnectButton->isVisible());

        connectTo(*form, device);
        // The successful connect has to clear the error left by the refused one.
        QCOMPARE(form->windowTitle(), QStringLiteral("Tarnwick"));
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        QCOMPARE(device.waitForWrites(8).size(), 8u);
        QCOMPARE(form->windowTitle(), QStringLiteral("Error 7 from ADC_SetRangeCal."));
        // Disconnect leaves the status line as it is.
        QTest::mouseClick(form->DisconnectButton, Qt::LeftButton);
        QCOMPARE(form->windowTitle(), QStringLiteral("Error 7 from ADC_SetRangeCal."));
    }

    // The range column serves twice: it picks the frame that gets the bad entry, and it is the
    // number of writes expected before Update stops. With range 3, ranges 0, 1 and 2 go out and
    // nothing after them.
    void badEntryReachesTheErrorBox_data() {
        QTest::addColumn<int>("range");
        QTest::addColumn<bool>("offset");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("shown");
        QTest::newRow("not a number") << 3 << true << "abc "
                                      << "'abc ' is not a valid floating point value.";
        // The largest double is about 1.8e308, so this is a well-formed number that does not fit
        // and gets the overflow message, not the one for invalid text.
        QTest::newRow("too large for a double") << 3 << false << "1e309"
                                                << "Floating point overflow.";
        QTest::newRow("separator of another locale")
            << 0 << false << "1,5"
            << "'1,5' is not a valid floating point value.";
        // Every other kind of text that is no number, at a range in the middle.
        const char* const invalid[] = {"",      "   ",    "+",       "-",    "e5",   "+-1",
                                       "\t1",   "1 000",  "1,000.5", "0x10", "inf",  "NaN",
                                       "1e5e5", "1e5000", "1e4933",  "..5",  "1.5.", "1e+-5"};
        // 1e4933 and 1e5000 are in this list on purpose: unlike 1e309, exponents that large are
        // expected to be reported as invalid text, not as overflow.
        for (const char* text : invalid) {
            const QString entry = QString::fromUtf8(text);
            // The box spells a tab out, as every byte that would not print.
            const QString shown = QString(entry).replace(u'\t', QStringLiteral("\\t"));
            QTest::addRow("invalid offset '%s'", text)
                << 4 << true << entry
                << QStringLiteral("'%1' is not a valid floating point value.").arg(shown);
        }
        // Just past the limit, as the lowest double is about -1.798e308.
        QTest::newRow("too large for a double, negative") << 6 << true << "-1.8e308"
                                                          << "Floating point overflow.";
        // Shown escaped: a NUL would end the box's text, an escape sequence act.
        QTest::newRow("a NUL") << 2 << true
                               << QString::fromUtf8("1.\0"
                                                    "5",
                                                    4)
                               << "'1.\\x005' is not a valid floating point value.";
        // The hexadecimal escape in the entry ends at the bracket, which is no hex digit, so the
        // text is the escape character followed by "[2J1".
        QTest::newRow("an escape sequence") << 5 << false << "\x1b[2J1"
                                            << "'\\x1b[2J1' is not a valid floating point value.";
    }

    void badEntryReachesTheErrorBox() {
        SimulatedDevice device;
        const auto form = showMainForm();
        connectTo(*form, device);
        // Puts a text in the title that a plain connect would not leave there, so that the check
        // after the error can tell an untouched status line from a reset one.
        form->setStatus("Error 7 from ADC_SetRangeCal.");
        QFETCH(int, range);
        QFETCH(bool, offset);
        QFETCH(QString, entry);
        QLineEdit* field =
            offset ? form->RangeFrames[range]->OffsetEdit : form->RangeFrames[range]->ScaleEdit;
        if (std::any_of(entry.begin(), entry.end(), [](QChar c) { return c < u' '; })) {
            // Tab moves the focus, and other control characters type nothing:
            // they get into a field only by pasting.
            field->setText(entry);
        } else {
            typeInto(field, entry);
        }

        {
            // Has to be in place before the click, since the box comes up while the click is being
            // handled. The inner scope ends the capture before the form is used again.
            const ErrorBoxCapture capture;
            QTest::mouseClick(form->Button1, Qt::LeftButton);
            QCOMPARE(capture.boxes().size(), 1u);
            const ErrorBoxCapture::Box& box = capture.boxes().front();
            QTEST(box.text, "shown");
            // The test program's title, by the rule that makes the program's "Tarnwick".
            QCOMPARE(box.caption, QStringLiteral("Mainformdevicetest"));
            QCOMPARE(box.icon, QMessageBox::Critical);
            QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
            QCOMPARE(box.modality, Qt::ApplicationModal);
        }

        // The ranges before the bad one went out; nothing else changed.
        QCOMPARE(device.waitForWrites(static_cast<std::size_t>(range)),
                 SimulatedDevice::untouchedWrites(range));
        QCOMPARE(form->windowTitle(), QStringLiteral("Error 7 from ADC_SetRangeCal."));
        // The rejected text stays in the field exactly as entered, so the user can correct it.
        QCOMPARE(field->text(), entry);
        QVERIFY(form->DisconnectButton->isVisible());
        QVERIFY(form->link().deviceHandle() != 0);

        // The window works on: with the entry put right, Update writes all eight.
        typeInto(field, offset ? QStringLiteral("0") : QStringLiteral("1"));
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        // The count covers the whole connection, and the second Update starts again at range 0.
        // With range 3 that makes 3 writes from the failed attempt plus 8, so 11.
        QCOMPARE(device.waitForWrites(static_cast<std::size_t>(range) + 8).size(),
                 static_cast<std::size_t>(range) + 8);
        QCOMPARE(form->windowTitle(), QStringLiteral("Tarnwick"));
    }

    void entriesUseTheLocalesSeparator() {
        SimulatedDevice device;
        // A default-constructed QLocale copies the current default, which is put back right after
        // the click. That comes before the comparison, because a failing QCOMPARE returns at once
        // and would leave the German locale to later cases.
        const QLocale original;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        const auto form = showMainForm();
        connectTo(*form, device);
        typeInto(form->RangeFrames[1]->ScaleEdit, QStringLiteral("1,5"));
        typeInto(form->RangeFrames[1]->OffsetEdit, QStringLiteral("-0,25"));
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        QLocale::setDefault(original);
        Lines expected = SimulatedDevice::untouchedWrites();
        expected[1] = SimulatedDevice::writeLine(1, 1.5, -0.25);
        QCOMPARE(device.waitForWrites(8), expected);
    }

    void closingLeavesTheConnectionOpen() {
        SimulatedDevice device;
        // Not const, unlike in the other cases, because the form is destroyed halfway through.
        auto form = showMainForm();
        connectTo(*form, device);
        // Saved now because the form, and the link reached through it, are gone when the handle is
        // used again.
        const std::uint32_t handle = form->link().deviceHandle();
        QVERIFY(handle != 0);

        QVERIFY(form->close());
        QVERIFY(!form->isVisible());
        form.reset();
        // No Disconnect ran: the connection still carries a write.
        QCOMPARE(ADC_SetRangeCal(handle, 6, 2.0, 0.5), 0u);
        QCOMPARE(device.waitForWrites(1), Lines{SimulatedDevice::writeLine(6, 2.0, 0.5)});
        // With the form gone, the test is the one left holding the handle and has to end the
        // connection itself.
        Disconnect(handle);
    }
};

std::unique_ptr<QObject> makeMainFormDeviceTest() {
    return std::make_unique<MainFormDeviceTest>();
}

} // namespace tarnwick::test

#include "MainFormDeviceTest.moc"
