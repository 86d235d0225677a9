// The test classes of the window side, run one after another by one main.
#pragma once

#include <QObject>
#include <memory>

namespace tarnwick::test {

std::unique_ptr<QObject> makeApplicationTest();
std::unique_ptr<QObject> makeRangeFrameTest();
std::unique_ptr<QObject> makeMainFormTest();
std::unique_ptr<QObject> makeMainFormDeviceTest();
std::unique_ptr<QObject> makeMainFormFaultTest();

} // namespace tarnwick::test
