/*
 * Table tests for three text functions: applicationTitle makes a title from a program's path,
 * errorBoxText finishes a message for an error box, and decimalSeparatorFrom turns a decimal point
 * into UTF-8 bytes. QtTest runs the slot ending in _data first to fill a table, then its partner
 * once for each row. The columns are looked up by name, so the names in addColumn, QFETCH and
 * QTEST must agree.
 */
#include "TextRules.h"

#include "UiTests.h"

#include <QTest>

namespace tarnwick::test {

class TextRulesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void title_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::newRow("the program") << "/usr/local/bin/Tarnwick"
                                     << "Tarnwick";
        QTest::newRow("first letter kept as it is") << "/opt/tarnwick"
                                                    << "tarnwick";
        QTest::newRow("rest lowered, cut at the first dot") << "/opt/AB.CD.EXE"
                                                            << "Ab";
        // Cutting the whole path at its first dot would leave v1 as the title here, so the folder
        // has to go before the cut.
        QTest::newRow("dots in the folder do not count") << "/opt/v1.2/MyTool"
                                                         << "Mytool";
        QTest::newRow("nothing before the dot") << "/opt/.hidden"
                                                << "";
        QTest::newRow("not only ASCII") << "/opt/ÉCHELLE"
                                        << "Échelle";
    }

    void title() {
        QFETCH(QString, path);
        QTEST(applicationTitle(path), "title");
    }

    // The rows fit one rule: a full stop is added when the last character's code is above that of
    // the full stop itself, 0x2E. A comma (0x2C) or a closing quote (0x27) therefore stays as it
    // is, while a slash (0x2F), a digit or a letter gets one.
    void errorText_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("conversion") << "'abc ' is not a valid floating point value"
                                    << "'abc ' is not a valid floating point value.";
        QTest::newRow("overflow") << "Floating point overflow"
                                  << "Floating point overflow.";
        QTest::newRow("already a full stop") << "Done."
                                             << "Done.";
        QTest::newRow("ends in a space") << "Done "
                                         << "Done ";
        QTest::newRow("ends in a hyphen (0x2D)") << "a-"
                                                 << "a-";
        QTest::newRow("ends in a comma (0x2C)") << "a,"
                                                << "a,";
        QTest::newRow("ends in a slash (0x2F)") << "a/"
                                                << "a/.";
        QTest::newRow("ends in a digit") << "Error 7"
                                         << "Error 7.";
        QTest::newRow("ends in a quote (0x27)") << "'x'"
                                                << "'x'";
        QTest::newRow("ends beyond ASCII") << "±"
                                           << "±.";
        // There is no last character to look at, and no lone full stop may appear.
        QTest::newRow("empty") << ""
                               << "";
    }

    void errorText() {
        QFETCH(QString, message);
        QTEST(errorBoxText(message), "shown");
    }

    void separator_data() {
        QTest::addColumn<QString>("decimalPoint");
        QTest::addColumn<QByteArray>("separator");
        QTest::newRow("point") << "." << QByteArray(".");
        QTest::newRow("comma") << "," << QByteArray(",");
        QTest::newRow("Arabic decimal separator") << "\u066b" << QByteArray("\xd9\xab");
        // This character takes two UTF-16 units in a QString but counts as one, so going by units
        // would split it or take it for two characters.
        QTest::newRow("one character beyond 16 bits")
            << QString::fromUcs4(U"\U0001d7d9") << QByteArray("\xf0\x9d\x9f\x99");
        QTest::newRow("two characters") << ".," << QByteArray(".");
        // An empty decimal point still has to give a usable separator, so the point stands in.
        QTest::newRow("none") << "" << QByteArray(".");
    }

    void separator() {
        QFETCH(QString, decimalPoint);
        QFETCH(QByteArray, separator);
        // The function's result is a std::string; it is converted to the column's type because
        // QCOMPARE wants both sides alike.
        QCOMPARE(QByteArray::fromStdString(decimalSeparatorFrom(decimalPoint)), separator);
    }
};

std::unique_ptr<QObject> makeTextRulesTest() {
    return std::make_unique<TextRulesTest>();
}

} // namespace tarnwick::test

#include "TextRulesTest.moc"
