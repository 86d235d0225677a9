// The test classes of the window side. Each test file defines its class's
// factory; each class runs as a program of its own (UiTestMain.cpp).
#pragma once

#include <QObject>
#include <memory>

namespace tarnwick::test {

std::unique_ptr<QObject> makeApplicationTest();
std::unique_ptr<QObject> makeRangeFrameTest();
std::unique_ptr<QObject> makeMainFormTest();
std::unique_ptr<QObject> makeMainFormDeviceTest();
std::unique_ptr<QObject> makeMainFormFaultTest();
std::unique_ptr<QObject> makeMainFormFileTest();
std::unique_ptr<QObject> makeMainFormRecordsTest();
std::unique_ptr<QObject> makeMainFormMeddlingLibraryTest();
std::unique_ptr<QObject> makeFontScaleTest();
std::unique_ptr<QObject> makeAccessibilityTest();
std::unique_ptr<QObject> makeDesktopEntryTest();

// Runs one test class as QTest::qExec does, with the program's own application
// object (its font, its title and its error display are part of what is
// tested) and a fixed style. Returns the program's exit status.
int runUiTest(int argc, char** argv, std::unique_ptr<QObject> (*makeTest)());

} // namespace tarnwick::test
