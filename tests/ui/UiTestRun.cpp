#include "TarnwickApplication.h"
#include "UiTests.h"

#include <QTest>

namespace tarnwick::test {

int runUiTest(int argc, char** argv, std::unique_ptr<QObject> (*makeTest)()) {
    TTarnwickApplication application(argc, argv);
    // Pixel checks that involve scroll bars should not depend on a desktop theme.
    QApplication::setStyle(QStringLiteral("Fusion"));
    const std::unique_ptr<QObject> test = makeTest();
    return QTest::qExec(test.get(), argc, argv);
}

} // namespace tarnwick::test
