// The window's records of its Updates and failed Connects, against the
// simulated device. Each test leaves its records in a folder of its own under
// the build's, which the schema check reads afterwards.
#include "Host.h"
#include "RefusingPort.h"
#include "SimulatedDevice.h"
#include "StatusTexts.h"
#include "UiTestSupport.h"
#include "UiTests.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>
#include <cerrno>

namespace tarnwick::test {

namespace {

// A fresh folder for one test's records.
QString recordsFolder(const char* test) {
    const QString folder = QStringLiteral(RECORDS_DIR "/") + QLatin1String(test);
    // Leftovers of an earlier run would upset the file counts that the tests make, so the folder
    // is emptied first. Two tests that pass the same name would wipe each other's records.
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    return folder;
}

// The one record in `folder`.
QJsonObject onlyRecord(const QString& folder) {
    // Every visible file counts, not only JSON, so a record with a signature beside it makes two
    // names. The signing test therefore lists by pattern instead of calling this.
    const QStringList names = QDir(folder).entryList(QDir::Files);
    // With no record or several, the caller gets an empty object and its first field comparison
    // fails; the logged names then show why. An unreadable file or malformed JSON ends the same
    // way.
    if (names.size() != 1) {
        qWarning() << "records:" << names;
        return {};
    }
    QFile file(folder + QLatin1Char('/') + names.front());
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The kinds stand in the order of the record's ranges, so comparing the list checks count, order
// and outcome at once. A record without ranges gives an empty list.
QStringList kinds(const QJsonObject& record) {
    QStringList list;
    for (const QJsonValue range : record.value(QLatin1String("ranges")).toArray()) {
        list << range.toObject().value(QLatin1String("kind")).toString();
    }
    return list;
}

// A missing key, a null and a value that is not a string all come back empty. Where null itself
// matters, the tests ask isNull() on the value instead.
QString text(const QJsonObject& object, const char* name) {
    return object.value(QLatin1String(name)).toString();
}

// The window is shown before keepRecords runs, and keepRecords may raise an error box. A test that
// expects that box must set up its ErrorBoxCapture before calling this.
std::unique_ptr<TMainForm> recordingForm(const QString& folder) {
    auto form = showMainForm();
    form->keepRecords(folder.toStdString(), "bench-7", "Ana Lind");
    return form;
}

// The program's own start with `arguments`, as the start probe runs it: its
// exit status, its standard error and the boxes it reported.
struct Start {
    // Stays -1 when the probe never finished, which matches neither the 0 nor the 64 that the
    // tests expect.
    int exitCode = -1;
    QString errors;
    QString output;
};

Start startWith(const QStringList& arguments) {
    QProcess probe;
    probe.start(QStringLiteral(START_PROBE_PATH), arguments);
    // False for a probe that could not be started as well as for one still running after 30
    // seconds. The latter is killed and waited for, so that no process outlives the test.
    if (!probe.waitForFinished(30000)) {
        probe.kill();
        probe.waitForFinished();
        return {};
    }
    return {probe.exitCode(), QString::fromUtf8(probe.readAllStandardError()),
            QString::fromUtf8(probe.readAllStandardOutput())};
}

// The click is handled before mouseClick returns, so a caller can check the caption or the records
// on its next line. Nothing is checked here, since some callers want the Connect to fail.
void connectTo(TMainForm& form, const std::string& host) {
    typeInto(form.HostEdit, QString::fromStdString(host));
    QTest::mouseClick(form.ConnectButton, Qt::LeftButton);
}

} // namespace

// Each test builds its own window, its own folder and, where it needs one, its own device. No
// members are shared, so the tests can run singly or in any order.
class MainFormRecordsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void anUpdateLeavesItsRecord() {
        SimulatedDevice device;
        const QString folder = recordsFolder("good");
        const auto form = recordingForm(folder);
        QVERIFY(form->keepsRecords());
        connectTo(*form, device.hostText());
        // A successful Connect is no record of its own.
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 0);
        // The blanks are there on purpose: the record must keep them in scaleText, while the
        // number sent is plain 1.5.
        typeInto(form->RangeFrames[0]->ScaleEdit, QStringLiteral(" 1.5 "));
        // Negative zero compares equal to zero, so only the recorded bits can show that the sign
        // survived.
        typeInto(form->RangeFrames[6]->OffsetEdit, QStringLiteral("-0"));
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        QCOMPARE(device.waitForWrites(8).size(), std::size_t{8});

        const QJsonObject record = onlyRecord(folder);
        QCOMPARE(text(record, "command"), QStringLiteral("update"));
        QCOMPARE(text(record, "frontEnd"), QStringLiteral("tarnwick"));
        QCOMPARE(text(record, "outcome"), QStringLiteral("written"));
        QCOMPARE(text(record, "status"), form->windowTitle());
        QCOMPARE(text(record, "host"), QString::fromStdString(device.hostText()));
        QCOMPARE(text(record, "device"), QStringLiteral("bench-7"));
        QCOMPARE(text(record, "operator"), QStringLiteral("Ana Lind"));
        QCOMPARE(text(record, "machine"), QString::fromStdString(platform::machineName()));
        // isNull() is false for a missing key, so the record must carry stoppedAt with an explicit
        // null when nothing stopped the Update.
        QVERIFY(record.value(QLatin1String("stoppedAt")).isNull());
        QVERIFY(record.value(QLatin1String("library"))
                    .toObject()
                    .value(QLatin1String("standIn"))
                    .toBool());
        QCOMPARE(kinds(record), QStringList(8, QStringLiteral("written")));
        const QJsonArray ranges = record.value(QLatin1String("ranges")).toArray();
        // The entry texts as typed, and the doubles sent, bit for bit.
        QCOMPARE(text(ranges[0].toObject(), "scaleText"), QStringLiteral(" 1.5 "));
        // 1.5 is binary 1.1 times 2 to the power 0: the biased exponent 1023 gives 3ff, and the
        // top fraction bit gives the 8 after it.
        QCOMPARE(text(ranges[0].toObject(), "scaleBits"), QStringLiteral("3ff8000000000000"));
        QCOMPARE(text(ranges[6].toObject(), "offsetText"), QStringLiteral("-0"));
        // Only the sign bit is set, which is -0; a plain 0 would be sixteen zeros.
        QCOMPARE(text(ranges[6].toObject(), "offsetBits"), QStringLiteral("8000000000000000"));

        // Each Update its own record, never over the last.
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 2);
    }

    // Entries are read and sent range by range, so a bad scale in range 3 comes to light after
    // ranges 0, 1 and 2 have reached the device. The record lists those three and leaves out the
    // ranges from 3 on.
    void anUpdateStoppedByABadEntryKeepsWhatWasSent() {
        SimulatedDevice device;
        const QString folder = recordsFolder("stopped");
        const auto form = recordingForm(folder);
        // In place before the Connect, so the count of one further down also rules out a box from
        // connecting.
        const ErrorBoxCapture errorBoxes;
        connectTo(*form, device.hostText());
        typeInto(form->RangeFrames[3]->ScaleEdit, QStringLiteral("1.2.3"));
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        QCOMPARE(device.waitForWrites(3).size(), std::size_t{3});
        // The entry's own error box, and no other: the record was written.
        QCOMPARE(errorBoxes.boxes().size(), std::size_t{1});
        QVERIFY(errorBoxes.boxes().front().text.contains(QStringLiteral("1.2.3")));
        QCOMPARE(form->windowTitle(), QStringLiteral("Tarnwick"));

        const QJsonObject record = onlyRecord(folder);
        QCOMPARE(text(record, "outcome"), QStringLiteral("interrupted"));
        QCOMPARE(kinds(record), QStringList(3, QStringLiteral("written")));
        const QJsonObject stop = record.value(QLatin1String("stoppedAt")).toObject();
        // The fallback is -1 because 0 is itself a valid range number.
        QCOMPARE(stop.value(QLatin1String("range")).toInt(-1), 3);
        QCOMPARE(text(stop, "entry"), QStringLiteral("scale"));
        QCOMPARE(text(stop, "text"), QStringLiteral("1.2.3"));
        QVERIFY(text(record, "error").startsWith(QStringLiteral("range 3 scale: ")));
        // The caption was not changed, so the record has no status line.
        QVERIFY(record.value(QLatin1String("status")).isNull());
    }

    void aRefusedRangeIsRecordedAsRefused() {
        // Makes the device answer range 4 with error 9, the two numbers looked for below.
        SimulatedDevice device({"--fail", "4=9"});
        const QString folder = recordsFolder("refused");
        const auto form = recordingForm(folder);
        connectTo(*form, device.hostText());
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        // All eight writes still arrive: unlike an entry that cannot be read, a refusal by the
        // device does not stop the ranges after it.
        QCOMPARE(device.waitForWrites(8).size(), std::size_t{8});
        QCOMPARE(form->windowTitle().toStdString(), updateErrorStatus(9));

        const QJsonObject record = onlyRecord(folder);
        QCOMPARE(text(record, "outcome"), QStringLiteral("refused"));
        QCOMPARE(record.value(QLatin1String("firstError")).toInt(), 9);
        QCOMPARE(text(record, "status"), form->windowTitle());
        QStringList expected(8, QStringLiteral("written"));
        expected[4] = QStringLiteral("refused");
        QCOMPARE(kinds(record), expected);
    }

    void aSignKeySignsEachRecordOrSaysWhyNot() {
        SimulatedDevice device;
        const QString folder = recordsFolder("signed");
        // The key lies beside the records folder, not in it, so the folder holds nothing but what
        // the window writes. Emptying the folder therefore leaves an old key behind, and it is
        // removed by hand.
        const QString key = folder + QStringLiteral("/../signed-key");
        // ssh-keygen asks before it overwrites an existing key file, and nobody is here to answer.
        QFile::remove(key);
        QFile::remove(key + QStringLiteral(".pub"));
        QCOMPARE(QProcess::execute(QStringLiteral("ssh-keygen"),
                                   {QStringLiteral("-q"), QStringLiteral("-t"),
                                    QStringLiteral("ed25519"), QStringLiteral("-N"), QString(),
                                    QStringLiteral("-f"), key}),
                 0);
        {
            // The inner block ends this window and its box capture before the second half of the
            // test sets up its own pair.
            auto form = showMainForm();
            form->keepRecords(folder.toStdString(), "bench-7", "Ana Lind", key.toStdString());
            const ErrorBoxCapture errorBoxes;
            connectTo(*form, device.hostText());
            QTest::mouseClick(form->Button1, Qt::LeftButton);
            QCOMPARE(device.waitForWrites(8).size(), std::size_t{8});
            QCOMPARE(errorBoxes.boxes().size(), std::size_t{0});
        }
        const QStringList records = QDir(folder).entryList({QStringLiteral("*.json")}, QDir::Files);
        QCOMPARE(records.size(), 1);
        const QString record = folder + QLatin1Char('/') + records.front();
        QVERIFY(QFile::exists(record + QStringLiteral(".sig")));
        // OpenSSH alone shows the signature is the key's, over this record.
        QFile publicKey(key + QStringLiteral(".pub"));
        QVERIFY(publicKey.open(QIODevice::ReadOnly));
        QFile allowed(key + QStringLiteral(".allowed"));
        QVERIFY(allowed.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // An allowed-signers line is a principal followed by a public key. The principal must be
        // the one passed with -I below, or the check finds no key for it.
        allowed.write("ana@bench " + publicKey.readAll());
        // Closing flushes the line to disk before ssh-keygen opens the file.
        allowed.close();
        QProcess check;
        // ssh-keygen reads the signed message from standard input, so the record goes in there and
        // only its signature is named as an argument.
        check.setStandardInputFile(record);
        check.start(QStringLiteral("ssh-keygen"),
                    {QStringLiteral("-Y"), QStringLiteral("verify"), QStringLiteral("-f"),
                     allowed.fileName(), QStringLiteral("-I"), QStringLiteral("ana@bench"),
                     QStringLiteral("-n"), QStringLiteral("tarnwick-record"), QStringLiteral("-s"),
                     record + QStringLiteral(".sig")});
        QVERIFY(check.waitForFinished(30000));
        QCOMPARE(check.exitCode(), 0);

        // A key that cannot sign: the record is kept unsigned, and a box says so.
        const QString unsignedFolder = recordsFolder("unsigned");
        auto form = showMainForm();
        form->keepRecords(unsignedFolder.toStdString(), "bench-7", "Ana Lind",
                          (key + QStringLiteral(".missing")).toStdString());
        // Set up after keepRecords, so the single box counted below comes from the clicks.
        const ErrorBoxCapture errorBoxes;
        connectTo(*form, device.hostText());
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        QCOMPARE(errorBoxes.boxes().size(), std::size_t{1});
        QVERIFY(errorBoxes.boxes().front().text.contains(QStringLiteral("cannot sign the record")));
        QCOMPARE(form->windowTitle(), QStringLiteral("Tarnwick"));
        // Writing the record does not depend on signing it: the JSON file is there although no
        // signature could be made.
        QCOMPARE(QDir(unsignedFolder).entryList({QStringLiteral("*.json")}, QDir::Files).size(), 1);
        QCOMPARE(QDir(unsignedFolder).entryList({QStringLiteral("*.sig")}, QDir::Files).size(), 0);
    }

    void aFailedConnectIsARunThatReachedNoDevice() {
        const RefusingPort refusing;
        const QString folder = recordsFolder("connect");
        const auto form = recordingForm(folder);
        connectTo(*form, refusing.hostText());
        QCOMPARE(form->windowTitle().toStdString(), connectErrorStatus(ECONNREFUSED));

        const QJsonObject record = onlyRecord(folder);
        QCOMPARE(text(record, "command"), QStringLiteral("connect"));
        QCOMPARE(text(record, "outcome"), QStringLiteral("connect-failed"));
        QCOMPARE(record.value(QLatin1String("connectError")).toInt(), ECONNREFUSED);
        QCOMPARE(text(record, "host"), QString::fromStdString(refusing.hostText()));
        // Holds for an empty array and for a missing one alike.
        QVERIFY(record.value(QLatin1String("ranges")).toArray().isEmpty());
    }

    void aFolderThatCannotBeUsedIsNamedAtStart() {
        // The parent has just been emptied, so the folder below it cannot exist.
        const QString folder = recordsFolder("missing") + QStringLiteral("/not-there");
        // Must come before recordingForm, because the box appears while the form is being told its
        // folder.
        const ErrorBoxCapture errorBoxes;
        const auto form = recordingForm(folder);
        QVERIFY(!form->keepsRecords());
        QCOMPARE(errorBoxes.boxes().size(), std::size_t{1});
        const QString box = errorBoxes.boxes().front().text;
        QVERIFY2(box.contains(folder) &&
                     box.contains(QString::fromStdString(std::strerror(ENOENT))),
                 qPrintable(box));
        // The window is as designed, and clicking keeps nothing anywhere.
        QCOMPARE(form->windowTitle(), QStringLiteral("Tarnwick"));
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        // Neither the failed set-up nor the click may create the folder that was missing.
        QVERIFY(!QDir(folder).exists());
    }

    void theProgramStartsAsAskedOrRefuses() {
        // A command line that would keep a wrong record, or none where one
        // was wanted, is refused before the window opens.
        const Start refused = startWith({QStringLiteral("--records"), QStringLiteral("r")});
        QCOMPARE(refused.exitCode, 64);
        QVERIFY2(refused.errors.contains(QStringLiteral("--records needs --device NAME")),
                 qPrintable(refused.errors));
        // The probe prints its row lines for a window that opened, as the last start in this test
        // shows, so their absence means that the start ended earlier.
        QVERIFY(!refused.output.contains(QStringLiteral("row:")));
        // --help says how, and that without the folder nothing is kept.
        const Start help = startWith({QStringLiteral("--help")});
        QCOMPARE(help.exitCode, 0);
        QVERIFY(help.output.contains(QStringLiteral("  --records DIR ")));
        QVERIFY(help.output.contains(QStringLiteral("Without --records no file is written.")));

        // A folder that cannot be used: its box, then the window as designed.
        const QString missing = recordsFolder("start") + QStringLiteral("/not-there");
        const Start started =
            startWith({QStringLiteral("--records"), missing, QStringLiteral("--device"),
                       QStringLiteral("d1"), QStringLiteral("--operator"), QStringLiteral("Ana")});
        // An unusable folder is no reason to refuse the start, unlike an incomplete command line.
        QCOMPARE(started.exitCode, 0);
        // Tested with startsWith because the box has to come before the window's rows in the
        // output.
        QVERIFY2(started.output.startsWith(QStringLiteral("box: cannot write records into ") +
                                           missing + QStringLiteral(": ")),
                 qPrintable(started.output));
        QCOMPARE(started.output.count(QStringLiteral("row: [1] [0]")), 8);
    }

    void aRecordThatCannotBeWrittenIsShownAndTheCaptionStays() {
        SimulatedDevice device;
        const QString folder = recordsFolder("lost");
        const auto form = recordingForm(folder);
        const ErrorBoxCapture errorBoxes;
        connectTo(*form, device.hostText());
        // The folder goes away after the start.
        QVERIFY(QDir(folder).removeRecursively());
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        // The device has every range although the record is lost: failing to write it neither
        // holds back nor cuts short the Update.
        QCOMPARE(device.waitForWrites(8).size(), std::size_t{8});
        QCOMPARE(errorBoxes.boxes().size(), std::size_t{1});
        const QString box = errorBoxes.boxes().front().text;
        QVERIFY2(box.contains(folder) &&
                     box.contains(QString::fromStdString(std::strerror(ENOENT))),
                 qPrintable(box));
        QCOMPARE(form->windowTitle(), QStringLiteral("Tarnwick"));
    }
};

// Handed out as a plain QObject, since the class is defined only in this source file. The caller
// owns the test.
std::unique_ptr<QObject> makeMainFormRecordsTest() {
    return std::make_unique<MainFormRecordsTest>();
}

} // namespace tarnwick::test

#include "MainFormRecordsTest.moc"
