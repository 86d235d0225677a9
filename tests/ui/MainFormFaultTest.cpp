// Devices that fail in every way the library knows of, met through the window's
// buttons: the caption says what happened, the button spot stays usable, the
// window is blocked no longer than the library's time-outs, and Connect works
// again afterwards.
#include "SimulatedDevice.h"
#include "UiTestSupport.h"
#include "UiTests.h"

#include <QElapsedTimer>
#include <QTest>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick::test {

namespace {

// The library's documented time-outs (3 s to connect and greet, 2 s per
// reply), with room for a loaded machine. A click that blocks longer has hung.
constexpr qint64 ConnectBoundMs = 3000 + 1500;
constexpr qint64 UpdateBoundMs = 2000 + 1500;

qint64 clickAndTime(QPushButton* button) {
    QElapsedTimer timer;
    timer.start();
    QTest::mouseClick(button, Qt::LeftButton);
    return timer.elapsed();
}

std::vector<std::string> argsFrom(const QStringList& list) {
    std::vector<std::string> args;
    for (const QString& arg : list) {
        args.push_back(arg.toStdString());
    }
    return args;
}

// With any fault behind it, the same window connects to a healthy device and
// writes all eight ranges.
void expectConnectWorksAgain(TMainForm& form) {
    if (form.DisconnectButton->isVisible()) {
        QTest::mouseClick(form.DisconnectButton, Qt::LeftButton);
    }
    SimulatedDevice healthy;
    typeInto(form.HostEdit, QString::fromStdString(healthy.hostText()));
    QTest::mouseClick(form.ConnectButton, Qt::LeftButton);
    QCOMPARE(form.windowTitle(), QStringLiteral("Tarnwick"));
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QCOMPARE(form.windowTitle(), QStringLiteral("Tarnwick"));
    QCOMPARE(healthy.waitForWrites(8).size(), 8u);
}

} // namespace

class MainFormFaultTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void connectFaults_data() {
        QTest::addColumn<QStringList>("deviceArgs");
        QTest::addColumn<QString>("caption");
        QTest::newRow("nothing listening") << QStringList{} << "Error 111 from Connect.";
        QTest::newRow("never greets")
            << QStringList{"--fault", "no-greeting"} << "Error 110 from Connect.";
        QTest::newRow("wrong protocol version")
            << QStringList{"--fault", "bad-version"} << "Error 71 from Connect.";
    }

    void connectFaults() {
        QFETCH(QStringList, deviceArgs);
        const auto form = showMainForm();
        std::optional<SimulatedDevice> device(std::in_place, argsFrom(deviceArgs));
        typeInto(form->HostEdit, QString::fromStdString(device->hostText()));
        if (deviceArgs.isEmpty()) {
            // Stopped: nothing listens at its address any more.
            device.reset();
        }

        const qint64 blocked = clickAndTime(form->ConnectButton);

        QVERIFY2(blocked < ConnectBoundMs, QByteArray::number(blocked));
        QTEST(form->windowTitle(), "caption");
        QVERIFY(form->ConnectButton->isVisible());
        QVERIFY(!form->DisconnectButton->isVisible());
        QCOMPARE(form->link().deviceHandle(), 0u);
        expectConnectWorksAgain(*form);
    }

    void updateFaults_data() {
        QTest::addColumn<QStringList>("deviceArgs");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("answered");
        QTest::newRow("slower than the reply time-out")
            << QStringList{"--delay-ms", "2300"} << "Error 60004 from ADC_SetRangeCal." << 0;
        QTest::newRow("drops before the first write")
            << QStringList{"--close-after", "0"} << "Error 60003 from ADC_SetRangeCal." << 0;
        QTest::newRow("drops after three writes")
            << QStringList{"--close-after", "3"} << "Error 60003 from ADC_SetRangeCal." << 3;
        QTest::newRow("drops after seven writes")
            << QStringList{"--close-after", "7"} << "Error 60003 from ADC_SetRangeCal." << 7;
        QTest::newRow("answers garbage")
            << QStringList{"--fault", "garbage-reply"} << "Error 60005 from ADC_SetRangeCal." << 0;
        QTest::newRow("answers too much") << QStringList{"--fault", "oversized-reply"}
                                          << "Error 60005 from ADC_SetRangeCal." << 1;
        QTest::newRow("fails chosen ranges")
            << QStringList{"--fail", "1=42", "--fail", "6=4294967295"}
            << "Error 42 from ADC_SetRangeCal." << 8;
    }

    void updateFaults() {
        QFETCH(QStringList, deviceArgs);
        QFETCH(int, answered);
        SimulatedDevice device(argsFrom(deviceArgs));
        const auto form = showMainForm();
        typeInto(form->HostEdit, QString::fromStdString(device.hostText()));
        QTest::mouseClick(form->ConnectButton, Qt::LeftButton);
        QCOMPARE(form->windowTitle(), QStringLiteral("Tarnwick"));

        const qint64 blocked = clickAndTime(form->Button1);

        QTEST(form->windowTitle(), "caption");
        QVERIFY2(blocked < UpdateBoundMs, QByteArray::number(blocked));
        QVERIFY(device.waitForWrites(static_cast<std::size_t>(answered)).size() >=
                static_cast<std::size_t>(answered));
        // The connection state is the user's to change: Disconnect is offered.
        QVERIFY(!form->ConnectButton->isVisible());
        QVERIFY(form->DisconnectButton->isVisible());
        expectConnectWorksAgain(*form);
    }
};

std::unique_ptr<QObject> makeMainFormFaultTest() {
    return std::make_unique<MainFormFaultTest>();
}

} // namespace tarnwick::test

#include "MainFormFaultTest.moc"
