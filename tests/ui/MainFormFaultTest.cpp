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

// One row per fault, named as in the table.
template <typename Fault> void addFaultRows(const std::vector<Fault>& faults) {
    QTest::addColumn<int>("row");
    for (std::size_t row = 0; row < faults.size(); ++row) {
        QTest::newRow(faults[row].name.c_str()) << static_cast<int>(row);
    }
}

// What a fault and the recovery after it left amiss, one line each.
QByteArray report(Mismatches found, const Mismatches& afterwards) {
    found.insert(found.end(), afterwards.begin(), afterwards.end());
    QByteArray text;
    for (const std::string& line : found) {
        text += QByteArray::fromStdString(line) + '\n';
    }
    return text;
}

} // namespace

class MainFormFaultTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void connectFault_data() { addFaultRows(connectFaults()); }

    void connectFault() {
        QFETCH(int, row);
        MainFormDriver window;
        const Mismatches met = meetConnectFault(window, connectFaults()[std::size_t(row)]);
        const QByteArray amiss = report(met, connectWorksAgain(window));
        QVERIFY2(amiss.isEmpty(), amiss);
    }

    void updateFault_data() { addFaultRows(updateFaults()); }

    void updateFault() {
        QFETCH(int, row);
        MainFormDriver window;
        const Mismatches met = meetUpdateFault(window, updateFaults()[std::size_t(row)]);
        const QByteArray amiss = report(met, connectWorksAgain(window));
        QVERIFY2(amiss.isEmpty(), amiss);
    }
};

std::unique_ptr<QObject> makeMainFormFaultTest() {
    return std::make_unique<MainFormFaultTest>();
}

} // namespace tarnwick::test

#include "MainFormFaultTest.moc"
