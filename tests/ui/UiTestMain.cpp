#include "TarnwickApplication.h"
#include "UiTests.h"

#include <QTest>

int main(int argc, char** argv) {
    // The program's own application object: its font, its title and its error
    // display are part of what is tested.
    tarnwick::TTarnwickApplication application(argc, argv);
    // Pixel checks that involve scroll bars should not depend on a desktop theme.
    QApplication::setStyle(QStringLiteral("Fusion"));

    int failed = 0;
    for (const auto make :
         {tarnwick::test::makeApplicationTest, tarnwick::test::makeRangeFrameTest,
          tarnwick::test::makeMainFormTest, tarnwick::test::makeMainFormDeviceTest,
          tarnwick::test::makeMainFormFaultTest}) {
        const std::unique_ptr<QObject> test = make();
        failed += QTest::qExec(test.get(), argc, argv);
    }
    return failed == 0 ? 0 : 1;
}
