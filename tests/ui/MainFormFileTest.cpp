// The window opened with a calibration file: the file's entries in their rows
// with the window's own decimal separator, nothing sent before Update, then
// the very bits tarnwick-cli would send; a file that cannot be read, or that
// leaves out a range, named in the error box with the window as designed; and
// the program's start with a file name that is not UTF-8.
#include "ControlTexts.h"
#include "RangeTable.h"
#include "SimulatedDevice.h"
#include "SystemError.h"
#include "UiTestSupport.h"
#include "UiTests.h"

#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Shows the main window, hands it calibration files written into a temporary folder, and compares
// the texts gathered from its rows, the error boxes captured meanwhile and the lines a simulated
// device received. Helper objects undo their effect when they go out of scope, so the order in
// which a test declares them counts: the locale has to be in force before the window is made, and
// a file with an awkward name has to go before its folder. The last test instead reads what a
// separately started program prints.
extern char** environ;

namespace tarnwick::test {

namespace {

// `name` may be any bytes the system takes in a file name.
std::string writeFile(const QTemporaryDir& folder, const std::string& name,
                      const std::string& content) {
    const std::string path = folder.path().toStdString() + "/" + name;
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before its path is returned. Binary mode keeps the line ends as given.
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

// Removes a file whose name QTemporaryDir cannot: Qt takes names for UTF-8.
class RemovedAtEnd {
public:
    // The object stores the path and creates nothing; the file is written beforehand. Declare it
    // after the QTemporaryDir, so that it is destroyed first and the file is gone when the
    // folder's own turn comes.
    explicit RemovedAtEnd(std::string path)
        : path_(std::move(path)) {}
    ~RemovedAtEnd() { std::remove(path_.c_str()); }
    RemovedAtEnd(const RemovedAtEnd&) = delete;
    RemovedAtEnd& operator=(const RemovedAtEnd&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Every row's two texts, scale then offset.
std::vector<QString> rowTexts(const TMainForm& form) {
    std::vector<QString> texts;
    for (const TRangeFrame* row : form.RangeFrames) {
        texts.push_back(row->ScaleEdit->text());
        texts.push_back(row->OffsetEdit->text());
    }
    return texts;
}

// Laid out as rowTexts lays out the window's rows, scale at index 2 * range and offset after it,
// so the two vectors compare directly.
std::vector<QString> designedTexts() {
    std::vector<QString> texts;
    for (int range = 0; range < RangeCount; ++range) {
        texts.push_back(QString::fromUtf8(DefaultScale.data(), DefaultScale.size()));
        texts.push_back(QString::fromUtf8(DefaultOffset.data(), DefaultOffset.size()));
    }
    return texts;
}

// The application's locale for as long as the object lives.
class DefaultLocale {
public:
    explicit DefaultLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    ~DefaultLocale() { QLocale::setDefault(original_); }
    DefaultLocale(const DefaultLocale&) = delete;
    DefaultLocale& operator=(const DefaultLocale&) = delete;

private:
    // A QLocale made without arguments is the current default, and members are initialised before
    // the constructor's body runs, so this holds the locale from before setDefault.
    const QLocale original_;
};

// The program's start (StartProbe.cpp) given `argument` as its bytes stand:
// what it reports, or "(timed out)".
QString startWith(const std::string& argument) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        qFatal("no pipe");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the pipe's write end first; after that its two original
    // descriptors are surplus and are closed.
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
    std::string program = START_PROBE_PATH;
    std::string file = argument;
    char* const args[] = {program.data(), file.data(), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, args, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to give up its write end too: as long as one is open, read reports no end of
    // file and the loop below would run until its deadline.
    close(pipeEnds[1]);
    if (spawned != 0) {
        qFatal("cannot start %s", program.c_str());
    }
    QByteArray output;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool ended = false;
    while (!ended && std::chrono::steady_clock::now() < deadline) {
        pollfd readable{pipeEnds[0], POLLIN, 0};
        // Waiting at most 100 ms at a time lets the loop look at the deadline even when the child
        // prints nothing, and read is called when it has something to report.
        if (poll(&readable, 1, 100) > 0) {
            char chunk[4096];
            const ssize_t got = read(pipeEnds[0], chunk, sizeof chunk);
            ended = got <= 0;
            output.append(chunk, got > 0 ? got : 0);
        }
    }
    close(pipeEnds[0]);
    if (!ended) {
        // Without the kill, waitpid below would wait for a child that may not end by itself. What
        // it had printed so far is replaced by the marker.
        kill(child, SIGKILL);
        output = "(timed out)";
    }
    waitpid(child, nullptr, 0);
    return QString::fromUtf8(output);
}

} // namespace

class MainFormFileTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The file lists range 7 first and mixes a byte order mark, CRLF line ends, a comment line and
    // blanks around an entry. Entries stay text with the point replaced, so 2.5E+2 shows as 2,5E+2
    // and " 0.1 " keeps its blanks.
    void theEntriesTakeTheLocalesSeparatorAndUpdateSendsTheirBits() {
        const QTemporaryDir folder;
        const std::string path = writeFile(folder, "bench \u00b1.csv",
                                           "\xEF\xBB\xBFrange,scale,offset\r\n"
                                           "# bench 4\r\n"
                                           "7, 0.1 ,-0\r\n"
                                           "0,2.5,1e-3\r\n"
                                           "1,0.998,0.0012\r\n"
                                           "2,.5,5.\r\n"
                                           "3,1.0025,-0.004\r\n"
                                           "4,2.5E+2,-123456.75\r\n"
                                           "5,1,0\r\n"
                                           "6,4.9406564584124654e-324,-1.7976931348623157e308\r\n");
        SimulatedDevice device;
        const ErrorBoxCapture boxes;
        // The separator is checked right after the window is made, so the German locale has to be
        // the default by then.
        const DefaultLocale german(QLocale(QLocale::German, QLocale::Germany));
        const auto form = showMainForm();
        QCOMPARE(form->link().decimalSeparator(), std::string(","));
        form->openCalibrationFile(path);

        const std::vector<QString> expected = {
            QStringLiteral("2,5"),
            QStringLiteral("1e-3"),
            QStringLiteral("0,998"),
            QStringLiteral("0,0012"),
            QStringLiteral(",5"),
            QStringLiteral("5,"),
            QStringLiteral("1,0025"),
            QStringLiteral("-0,004"),
            QStringLiteral("2,5E+2"),
            QStringLiteral("-123456,75"),
            QStringLiteral("1"),
            QStringLiteral("0"),
            QStringLiteral("4,9406564584124654e-324"),
            QStringLiteral("-1,7976931348623157e308"),
            QStringLiteral(" 0,1 "),
            QStringLiteral("-0"),
        };
        QCOMPARE(rowTexts(*form), expected);
        QVERIFY(boxes.boxes().empty());
        QCOMPARE(form->windowTitle(), QStringLiteral("Tarnwick"));

        typeInto(form->HostEdit, QString::fromStdString(device.hostText()));
        QTest::mouseClick(form->ConnectButton, Qt::LeftButton);
        QVERIFY(form->link().deviceHandle() != 0);
        QCOMPARE(device.writes(), std::vector<std::string>{});
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        // The numbers the entries stand for, by range and not by line of the file: ".5" is 0.5,
        // "5." is 5.0 and "2.5E+2" is 250. Range 6 holds the smallest positive double and the
        // lowest finite one, range 7 a negative zero, whose sign has to survive.
        const std::vector<std::string> lines = {
            SimulatedDevice::writeLine(0, 2.5, 1e-3),
            SimulatedDevice::writeLine(1, 0.998, 0.0012),
            SimulatedDevice::writeLine(2, 0.5, 5.0),
            SimulatedDevice::writeLine(3, 1.0025, -0.004),
            SimulatedDevice::writeLine(4, 250.0, -123456.75),
            SimulatedDevice::writeLine(5, 1.0, 0.0),
            SimulatedDevice::writeLine(6, 4.9406564584124654e-324, -1.7976931348623157e308),
            SimulatedDevice::writeLine(7, 0.1, -0.0),
        };
        QCOMPARE(device.waitForWrites(RangeCount), lines);
        QVERIFY(boxes.boxes().empty());
        QCOMPARE(form->windowTitle(), QStringLiteral("Tarnwick"));
        QTest::mouseClick(form->DisconnectButton, Qt::LeftButton);
    }

    void aFileThatCannotBeOpenedIsNamedAndTheRowsStayAsDesigned() {
        const QTemporaryDir folder;
        const std::string twice =
            writeFile(folder, "twice.csv", "range,scale,offset\n2,3,0\n2,4,0\n");
        const std::string missing = folder.path().toStdString() + "/missing.csv";
        const std::string partial =
            writeFile(folder, "partial.csv", "range,scale,offset\n3,0.998,0.0012\n");
        // A name that is not UTF-8 shows its byte escaped, as the other bytes
        // of a message that would not print.
        const RemovedAtEnd latin1(writeFile(folder, "caf\xe9.csv", "range,scale,offset\n0,1,0\n"));
        const std::string window =
            " in the file; the window writes all 8 ranges at every Update, so it opens only a "
            "file that names each one; to write only some ranges, use tarnwick-cli write.";
        const std::vector<std::pair<std::string, std::string>> cases = {
            {twice, twice + ":3: range 2 given twice (first on line 2)"},
            {missing, missing + ": cannot be opened for reading: " +
                          platform::systemErrorText(ENOENT) + "."},
            {partial, partial + ": ranges 0, 1, 2, 4, 5, 6, 7 are not" + window},
            {latin1.path(), folder.path().toStdString() +
                                "/caf\\xe9.csv: ranges 1, 2, 3, 4, 5, 6, 7 are not" + window},
        };
        for (const auto& [path, message] : cases) {
            // Made anew for each case, so the count of one below belongs to this file. A mismatch
            // there makes QCOMPARE leave the test before front() could be called on an empty list.
            const ErrorBoxCapture boxes;
            const auto form = showMainForm();
            form->openCalibrationFile(path);
            QCOMPARE(boxes.boxes().size(), std::size_t{1});
            QCOMPARE(boxes.boxes().front().text, QString::fromStdString(message));
            QCOMPARE(rowTexts(*form), designedTexts());
            QCOMPARE(form->windowTitle(), QStringLiteral("Tarnwick"));
        }
    }

    void theProgramOpensAFileWhoseNameIsNotUtf8() {
        const QTemporaryDir folder;
        // Entries without a separator read alike in every locale.
        std::string content = "range,scale,offset\n";
        QString expected;
        for (int range = 0; range < RangeCount; ++range) {
            // Range 3, for example, gives the line "3,23e-1,-3" and expects "row: [23e-1] [-3]";
            // arg puts the number in both places of %1.
            content += std::to_string(range) + ",2" + std::to_string(range) + "e-1,-" +
                       std::to_string(range) + "\n";
            expected += QStringLiteral("row: [2%1e-1] [-%1]\n").arg(range);
        }
        const RemovedAtEnd file(writeFile(folder, "caf\xe9.csv", content));
        QCOMPARE(startWith(file.path()), expected);
    }
};

std::unique_ptr<QObject> makeMainFormFileTest() {
    return std::make_unique<MainFormFileTest>();
}

} // namespace tarnwick::test

#include "MainFormFileTest.moc"
