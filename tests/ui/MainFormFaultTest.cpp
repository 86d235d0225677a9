// The table of device faults (DeviceFaults.h) met through the window's buttons:
// the caption says what happened, the button spot stays usable, the window is
// blocked no longer than the library's time-outs, and Connect works again
// afterwards.
#include "DeviceFaults.h"
#include "UiTestSupport.h"
#include "UiTests.h"

#include <QTest>

namespace tarnwick::test {

namespace {

// The main window, shown and active, worked with the mouse.
class MainFormDriver final : public FaultDriver {
public:
    void typeHost(const std::string& host) override {
        typeInto(form_->HostEdit, QString::fromStdString(host));
    }
    void clickConnect() override { QTest::mouseClick(form_->ConnectButton, Qt::LeftButton); }
    void clickDisconnect() override { QTest::mouseClick(form_->DisconnectButton, Qt::LeftButton); }
    void clickUpdate() override { QTest::mouseClick(form_->Button1, Qt::LeftButton); }
    std::string caption() override { return form_->windowTitle().toStdString(); }
    bool connectOffered() override { return form_->ConnectButton->isVisible(); }
    bool disconnectOffered() override { return form_->DisconnectButton->isVisible(); }
    bool connected() override { return form_->link().deviceHandle() != 0; }

private:
    std::unique_ptr<TMainForm> form_ = showMainForm();
};

QByteArray joined(const Mismatches& mismatches) {
    QByteArray text;
    for (const std::string& line : mismatches) {
        text += QByteArray::fromStdString(line) + '\n';
    }
    return text;
}

} // namespace

class MainFormFaultTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void connectFault_data() {
        QTest::addColumn<std::size_t>("row");
        for (std::size_t row = 0; row < connectFaults().size(); ++row) {
            QTest::newRow(connectFaults()[row].name.c_str()) << row;
        }
    }

    void connectFault() {
        QFETCH(std::size_t, row);
        MainFormDriver window;
        const Mismatches met = meetConnectFault(window, connectFaults()[row]);
        QVERIFY2(met.empty(), joined(met));
        const Mismatches again = connectWorksAgain(window);
        QVERIFY2(again.empty(), joined(again));
    }

    void updateFault_data() {
        QTest::addColumn<std::size_t>("row");
        for (std::size_t row = 0; row < updateFaults().size(); ++row) {
            QTest::newRow(updateFaults()[row].name.c_str()) << row;
        }
    }

    void updateFault() {
        QFETCH(std::size_t, row);
        MainFormDriver window;
        const Mismatches met = meetUpdateFault(window, updateFaults()[row]);
        QVERIFY2(met.empty(), joined(met));
        const Mismatches again = connectWorksAgain(window);
        QVERIFY2(again.empty(), joined(again));
    }
};

std::unique_ptr<QObject> makeMainFormFaultTest() {
    return std::make_unique<MainFormFaultTest>();
}

} // namespace tarnwick::test

#include "MainFormFaultTest.moc"
