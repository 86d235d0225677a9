// The window opened with a calibration file: the file's texts in their rows,
// nothing sent before Update, and a file that cannot be read named in the
// error box with the window as designed.
#include "ControlTexts.h"
#include "RangeTable.h"
#include "SimulatedDevice.h"
#include "UiTestSupport.h"
#include "UiTests.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <string>
#include <vector>

namespace tarnwick::test {

namespace {

std::string writeFile(const QTemporaryDir& folder, const QString& name, const QByteArray& content) {
    const QString path = folder.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
        qFatal("cannot write %s", qPrintable(path));
    }
    return path.toStdString();
}

// Every row's two texts, scale then offset.
std::vector<QString> rowTexts(const TMainForm& form) {
    std::vector<QString> texts;
    for (const TRangeFrame* row : form.RangeFrames) {
        texts.push_back(row->ScaleEdit->text());
        texts.push_back(row->OffsetEdit->text());
    }
    return texts;
}

std::vector<QString> designedTexts() {
    std::vector<QString> texts;
    for (int range = 0; range < RangeCount; ++range) {
        texts.push_back(QString::fromUtf8(DefaultScale.data(), DefaultScale.size()));
        texts.push_back(QString::fromUtf8(DefaultOffset.data(), DefaultOffset.size()));
    }
    return texts;
}

} // namespace

class MainFormFileTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theFilesTextsAreSentOnlyByUpdate() {
        const QTemporaryDir folder;
        const std::string path =
            writeFile(folder, QStringLiteral("bench ±.csv"),
                      "range,scale,offset\r\n7, 0.1 ,-0\r\n# the first range\r\n0,2.5,1e-3\r\n");
        SimulatedDevice device;
        const ErrorBoxCapture boxes;
        const auto form = showMainForm();
        form->openCalibrationFile(path);

        std::vector<QString> expected = designedTexts();
        expected[0] = QStringLiteral("2.5");
        expected[1] = QStringLiteral("1e-3");
        expected[14] = QStringLiteral(" 0.1 ");
        expected[15] = QStringLiteral("-0");
        QCOMPARE(rowTexts(*form), expected);
        QVERIFY(boxes.boxes().empty());
        QCOMPARE(form->windowTitle(), QStringLiteral("Tarnwick"));

        typeInto(form->HostEdit, QString::fromStdString(device.hostText()));
        QTest::mouseClick(form->ConnectButton, Qt::LeftButton);
        QVERIFY(form->link().deviceHandle() != 0);
        QCOMPARE(device.writes(), std::vector<std::string>{});
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        std::vector<std::string> lines = SimulatedDevice::untouchedWrites();
        lines[0] = SimulatedDevice::writeLine(0, 2.5, 1e-3);
        lines[7] = SimulatedDevice::writeLine(7, 0.1, -0.0);
        QCOMPARE(device.waitForWrites(RangeCount), lines);
        QTest::mouseClick(form->DisconnectButton, Qt::LeftButton);
    }

    void aFileThatCannotBeReadIsNamedAndTheRowsStayAsDesigned() {
        const QTemporaryDir folder;
        const std::string twice =
            writeFile(folder, QStringLiteral("twice.csv"), "range,scale,offset\n2,3,0\n2,4,0\n");
        const std::string missing = folder.filePath(QStringLiteral("missing.csv")).toStdString();
        const std::vector<std::pair<std::string, std::string>> cases = {
            {twice, twice + ":3: range 2 given twice (first on line 2)"},
            {missing, missing + ": cannot be opened for reading."},
        };
        for (const auto& [path, message] : cases) {
            const ErrorBoxCapture boxes;
            const auto form = showMainForm();
            form->openCalibrationFile(path);
            QCOMPARE(boxes.boxes().size(), std::size_t{1});
            QCOMPARE(boxes.boxes().front().text, QString::fromStdString(message));
            QCOMPARE(rowTexts(*form), designedTexts());
            QCOMPARE(form->windowTitle(), QStringLiteral("Tarnwick"));
        }
    }
};

std::unique_ptr<QObject> makeMainFormFileTest() {
    return std::make_unique<MainFormFileTest>();
}

} // namespace tarnwick::test

#include "MainFormFileTest.moc"
