// The installed desktop entry, launched as a desktop launches it: it starts the
// installed program through its command whatever PATH holds, the window that
// opens is titled "Tarnwick" and carries the class that the entry names, so
// that docks match the two. The test installs
// the build into a scratch prefix with a space in its path and runs its own X
// server.
#include "TarnwickApplication.h"
#include "UiTests.h"
#include "VirtualScreen.h"
#include "XProbe.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>

namespace tarnwick::test {

using tools::VirtualScreen;
using tools::XProbe;

namespace {

// Qt opens its window well within this on a loaded machine.
constexpr int WindowTimeoutMs = 20000;

// The value of `key` in a desktop entry's main group.
QString entryValue(const QString& entryFile, const QString& key) {
    QFile file(entryFile);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return {};
    }
    const QString prefix = key + QLatin1Char('=');
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(prefix)) {
            return line.mid(prefix.size());
        }
    }
    return {};
}

} // namespace

class DesktopEntryTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(scratch_.isValid());
        prefix_ = scratch_.filePath(QStringLiteral("my programs"));
        QProcess install;
        install.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        install.start(QStringLiteral(CMAKE_COMMAND),
                      {QStringLiteral("--install"), QStringLiteral(TARNWICK_BUILD_DIR),
                       QStringLiteral("--prefix"), prefix_});
        QVERIFY(install.waitForFinished(60000));
        QCOMPARE(install.exitCode(), 0);
        entry_ = prefix_ + QStringLiteral("/share/applications/tarnwick.desktop");
        QVERIFY(QFileInfo::exists(entry_));
    }

    void entryBearsTheApplicationsName() {
        // Wayland compositors and docks find the entry by this name.
        QCOMPARE(QFileInfo(entry_).fileName(),
                 QGuiApplication::desktopFileName() + QStringLiteral(".desktop"));
    }

    void launchOpensTheInstalledProgramsWindow() {
        const VirtualScreen screen;
        QProcess launcher;
        launcher.setProcessChannelMode(QProcess::ForwardedChannels);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(screen.display()));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // As in a session that has not read the installation's bin yet.
        environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
        launcher.setProcessEnvironment(environment);
        launcher.start(QStringLiteral("gio"), {QStringLiteral("launch"), entry_});
        QVERIFY(launcher.waitForFinished(WindowTimeoutMs));
        QCOMPARE(launcher.exitCode(), 0);

        XProbe probe(screen.display());
        std::vector<xcb_window_t> windows;
        QTRY_VERIFY_WITH_TIMEOUT(
            !(windows = probe.windowsTitled(QStringLiteral("Tarnwick"))).empty(), WindowTimeoutMs);
        QCOMPARE(windows.size(), 1u);
        const xcb_window_t window = windows.front();

        // WM_CLASS holds the instance and the class, each ending in a zero.
        const QList<QByteArray> wmClass = probe.property(window, "WM_CLASS").split('\0');
        QVERIFY(wmClass.size() >= 2);
        QCOMPARE(QString::fromLatin1(wmClass[1]),
                 entryValue(entry_, QStringLiteral("StartupWMClass")));

        // The window is the installed program's.
        const QByteArray pidProperty = probe.property(window, "_NET_WM_PID");
        QCOMPARE(pidProperty.size(), 4);
        quint32 pid = 0;
        std::memcpy(&pid, pidProperty.constData(), sizeof pid);
        QCOMPARE(QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath(),
                 QFileInfo(prefix_ + QStringLiteral("/bin/tarnwick")).canonicalFilePath());

        probe.requestClose(window);
        QTRY_VERIFY_WITH_TIMEOUT(probe.windowsTitled(QStringLiteral("Tarnwick")).empty(),
                                 WindowTimeoutMs);
    }

private:
    QTemporaryDir scratch_;
    QString prefix_;
    QString entry_;
};

std::unique_ptr<QObject> makeDesktopEntryTest() {
    return std::make_unique<DesktopEntryTest>();
}

} // namespace tarnwick::test

#include "DesktopEntryTest.moc"
