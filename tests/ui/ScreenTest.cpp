// The window on a real X server: what the screen shows during a blocking
// connect, the window's title as X clients read it, and the program's own
// start and end. The test runs its own Xvfb.
#include "MainUnit.h"
#include "SimulatedDevice.h"
#include "TarnwickApplication.h"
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

using tools::XProbe;

namespace {

// An Xvfb on the first free display number, which it reports through a pipe.
class VirtualScreen {
public:
    VirtualScreen() {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) {
            throw std::runtime_error("pipe failed");
        }
        pid_ = fork();
        if (pid_ == 0) {
            close(pipeEnds[0]);
            const std::string fd = std::to_string(pipeEnds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24",
                   "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(pipeEnds[1]);
        std::string number;
        pollfd readable{pipeEnds[0], POLLIN, 0};
        char c = 0;
        // Xvfb writes the number and a newline once it accepts clients.
        while (poll(&readable, 1, 20000) == 1 && read(pipeEnds[0], &c, 1) == 1 && c != '\n') {
            number += c;
        }
        close(pipeEnds[0]);
        if (number.empty()) {
            stop();
            throw std::runtime_error("Xvfb did not start");
        }
        display_ = QByteArray(":") + QByteArray::fromStdString(number);
    }

    ~VirtualScreen() { stop(); }
    VirtualScreen(const VirtualScreen&) = delete;
    VirtualScreen& operator=(const VirtualScreen&) = delete;

    const QByteArray& display() const { return display_; }

private:
    void stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

    pid_t pid_ = -1;
    QByteArray display_;
};

} // namespace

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
