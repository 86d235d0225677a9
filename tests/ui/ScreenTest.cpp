// The window on a real X server: what the screen shows during a blocking
// connect, the window's title as X clients read it, and the program's own
// start and end. The test runs its own Xvfb.
#include "MainUnit.h"
#include "SimulatedDevice.h"
#include "TarnwickApplication.h"
#include "VirtualScreen.h"
#include "XProbe.h"

#include <QProcess>
#include <QTest>
#include <atomic>
#include <chrono>
#include <csignal>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tarnwick::test {

using tools::VirtualScreen;
using tools::XProbe;

namespace {} // namespace

class ScreenTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void connectingNoticeIsOnTheScreenDuringTheCall() {
        // The device greets late, so ConnectA blocks for a while.
        SimulatedDevice device({"--delay-ms", "1500"});
        TMainForm form;
        form.HostEdit->setText(QString::fromStdString(device.hostText()));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        XProbe probe;
        const QRect spot(probe.windowGeometry(form.winId()).topLeft() +
                             form.Panel2->mapTo(&form, form.ConnectButton->pos()),
                         form.ConnectButton->size());

        // What the spot looks like with the Connect button, and with the notice
        // uncovered, once the window has painted each.
        QTest::qWait(200);
        const QImage connectButton = probe.grabScreen(spot);
        form.ConnectButton->hide();
        QTRY_VERIFY(probe.grabScreen(spot) != connectButton);
        QTest::qWait(200);
        const QImage notice = probe.grabScreen(spot);
        form.ConnectButton->show();
        QTRY_COMPARE(probe.grabScreen(spot), connectButton);

        // Watch the screen from another thread while the click blocks this one.
        std::atomic<bool> clickDone = false;
        std::atomic<bool> noticeSeen = false;
        std::thread watcher([&] {
            XProbe watching;
            while (!clickDone) {
                if (watching.grabScreen(spot) == notice) {
                    noticeSeen = true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        QTest::mouseClick(form.ConnectButton, Qt::LeftButton);
        clickDone = true;
        watcher.join();

        QVERIFY(form.DisconnectButton->isVisible());
        QVERIFY(noticeSeen);
        // Once connected, the Disconnect button covers the notice again.
        QTRY_VERIFY(probe.grabScreen(spot) != notice);
        QVERIFY(probe.grabScreen(spot) != connectButton);
    }

    void titleIsTheStatusLineAlone() {
        TMainForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        XProbe probe;
        QTRY_COMPARE(probe.property(form.winId(), "_NET_WM_NAME"), QByteArray("Tarnwick"));
        QCOMPARE(probe.property(form.winId(), "WM_NAME"), QByteArray("Tarnwick"));
        form.setStatus("Error 111 from Connect.");
        QTRY_COMPARE(probe.property(form.winId(), "_NET_WM_NAME"),
                     QByteArray("Error 111 from Connect."));
    }

    void programOpensCentredAndEndsWhenClosed() {
        QProcess program;
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QStringLiteral(TARNWICK_PATH), {});
        QVERIFY(program.waitForStarted());

        XProbe probe;
        std::vector<xcb_window_t> windows;
        QTRY_VERIFY_WITH_TIMEOUT(
            !(windows = probe.topLevelWindows(static_cast<pid_t>(program.processId()))).empty(),
            20000);
        QCOMPARE(windows.size(), 1u);
        const xcb_window_t window = windows.front();
        QCOMPARE(probe.property(window, "_NET_WM_NAME"), QByteArray("Tarnwick"));
        QVERIFY(!probe.property(window, "_NET_WM_ICON").isEmpty());
        // No window manager here, so no frame: the inside sits where the
        // designed outer size, centred on 1024 x 768, puts it.
        QCOMPARE(probe.windowGeometry(window), QRect(372, 218, 272, 304));

        probe.requestClose(window);
        QVERIFY(program.waitForFinished(20000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }
};

} // namespace tarnwick::test

int main(int argc, char** argv) {
    const tarnwick::test::VirtualScreen screen;
    qputenv("DISPLAY", screen.display());
    qputenv("QT_QPA_PLATFORM", "xcb");
    tarnwick::TTarnwickApplication application(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    tarnwick::test::ScreenTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ScreenTest.moc"
