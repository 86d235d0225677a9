// The window in front of a device library that changes the floating-point unit
// in each of its calls (tests/meddling-library, found first in this program's
// library path): the table of such libraries (DeviceFaults.h) through the
// window's buttons. Typed entries reach the device bit for bit, an entry too
// large for a double gets its error box, the program runs on, and after every
// click the unit is the program's again.
#include "DeviceFaults.h"
#include "UiTestSupport.h"
#include "UiTests.h"

#include <QTest>

namespace tarnwick::test {

class MainFormMeddlingLibraryTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Otherwise the table would prove nothing: the library in this process is
    // the meddling one.
    void initTestCase() { QVERIFY(meddlingLibraryIsLoaded()); }

    void meddlingGoesUnnoticed_data() {
        QTest::addColumn<int>("row");
        const auto& meddlings = libraryMeddlings();
        for (std::size_t row = 0; row < meddlings.size(); ++row) {
            QTest::newRow(meddlings[row].name.c_str()) << static_cast<int>(row);
        }
    }

    void meddlingGoesUnnoticed() {
        QFETCH(int, row);
        MainFormDriver window;
        QByteArray amiss;
        for (const std::string& line :
             meetMeddlingLibrary(window, libraryMeddlings()[std::size_t(row)])) {
            amiss += QByteArray::fromStdString(line) + '\n';
        }
        QVERIFY2(amiss.isEmpty(), amiss);
    }
};

std::unique_ptr<QObject> makeMainFormMeddlingLibraryTest() {
    return std::make_unique<MainFormMeddlingLibraryTest>();
}

} // namespace tarnwick::test

#include "MainFormMeddlingLibraryTest.moc"
