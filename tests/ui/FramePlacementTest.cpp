// The window placed by a window manager that draws a frame around it: the
// outer window, frame included, is centred as the design's 280 x 331 says,
// not only its inside. The test runs its own Xvfb and openbox on it.
#include "Arrangement.h"
#include "MainUnit.h"
#include "QtGeometry.h"
#include "TarnwickApplication.h"
#include "VirtualScreen.h"
#include "XProbe.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <array>
#include <cstdint>
#include <cstring>

namespace tarnwick::test {

using tools::VirtualScreen;
using tools::XProbe;

namespace {

// A window manager starts, and frames a window, well within this on a loaded
// machine.
constexpr int WindowManagerTimeoutMs = 20000;

// The frame's extents that the window manager sets on a window it has framed:
// left, right, top, bottom; empty until then.
std::array<std::uint32_t, 4> frameExtents(XProbe& probe, xcb_window_t window) {
    std::array<std::uint32_t, 4> extents{};
    const QByteArray value = probe.property(window, "_NET_FRAME_EXTENTS");
    if (value.size() == sizeof extents) {
        std::memcpy(extents.data(), value.constData(), sizeof extents);
    }
    return extents;
}

} // namespace

class FramePlacementTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void outerWindowIsCentred() {
        TMainForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        XProbe probe;
        const xcb_window_t window = form.winId();
        // A title bar above the inside: what there is to centre besides it.
        QTRY_VERIFY_WITH_TIMEOUT(frameExtents(probe, window)[2] > 0, WindowManagerTimeoutMs);
        const auto outerCorner = [&] {
            const auto extents = frameExtents(probe, window);
            return probe.windowGeometry(window).topLeft() -
                   QPoint(static_cast<int>(extents[0]), static_cast<int>(extents[2]));
        };
        const QPoint centred = toQPoint(centredPosition(fromQSize(probe.screenSize())));
        QTRY_COMPARE_WITH_TIMEOUT(outerCorner(), centred, WindowManagerTimeoutMs);
        // Qt sees the same frame.
        QTRY_COMPARE(form.frameGeometry().topLeft(), centred);
    }
};

} // namespace tarnwick::test

int main(int argc, char** argv) {
    const tarnwick::tools::VirtualScreen screen;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(screen.display()));
    QProcess windowManager;
    windowManager.setProcessEnvironment(environment);
    windowManager.setProcessChannelMode(QProcess::ForwardedChannels);
    windowManager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    if (!windowManager.waitForStarted()) {
        qFatal("cannot start openbox (Debian package openbox): %s",
               qPrintable(windowManager.errorString()));
    }
    {
        // The window manager announces itself on the root window once it runs.
        tarnwick::tools::XProbe probe(screen.display());
        QDeadlineTimer deadline(tarnwick::test::WindowManagerTimeoutMs);
        while (probe.property(probe.rootWindow(), "_NET_SUPPORTING_WM_CHECK").isEmpty()) {
            if (deadline.hasExpired() || windowManager.state() != QProcess::Running) {
                qFatal("openbox did not take the screen");
            }
            QThread::msleep(20);
        }
    }

    qputenv("DISPLAY", screen.display());
    qputenv("QT_QPA_PLATFORM", "xcb");
    int status = 0;
    {
        tarnwick::TTarnwickApplication application(argc, argv);
        tarnwick::test::FramePlacementTest test;
        status = QTest::qExec(&test, argc, argv);
    }
    windowManager.terminate();
    if (!windowManager.waitForFinished(5000)) {
        windowManager.kill();
        windowManager.waitForFinished();
    }
    return status;
}

#include "FramePlacementTest.moc"
