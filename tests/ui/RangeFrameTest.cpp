/*
 * Checks the row widget TRangeFrame on its own, outside the main window: its starting texts, how
 * its fields take text and focus, where its children sit at a given width, and what naming the
 * range changes. Each test builds its own rows, so no state passes from one to the next. The
 * layout test takes its expected rectangles from arrangeRangeRow, so it shows that the widget
 * applies that function's result, not what the numbers should be.
 */
#include "Arrangement.h"
#include "QtGeometry.h"
#include "RangeUnit.h"
#include "UiTestSupport.h"
#include "UiTests.h"

#include <QTest>
#include <limits>

namespace tarnwick::test {

class RangeFrameTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rowsShareAnOwnerAndStartAsDesigned() {
        // The rows become children of owner, which deletes them when the test ends, so the vector
        // can hold plain pointers.
        QWidget owner;
        std::vector<TRangeFrame*> rows;
        for (int i = 0; i < 8; ++i) {
            rows.push_back(new TRangeFrame(&owner));
        }
        for (TRangeFrame* row : rows) {
            QCOMPARE(row->parent(), &owner);
            QCOMPARE(row->objectName(), QString());
            QCOMPARE(row->RangeLabel->text(), QString());
            QCOMPARE(row->ScaleLabel->text(), QStringLiteral("×"));
            QCOMPARE(row->OffsetLabel->text(), QStringLiteral("+"));
            QCOMPARE(row->ScaleEdit->text(), QStringLiteral("1"));
            QCOMPARE(row->OffsetEdit->text(), QStringLiteral("0"));
            QCOMPARE(row->RangeLabel->alignment(), Qt::AlignCenter);
            QCOMPARE(row->ScaleLabel->alignment(), Qt::AlignRight | Qt::AlignVCenter);
            QCOMPARE(row->OffsetLabel->alignment(), Qt::AlignRight | Qt::AlignVCenter);
            QVERIFY(!row->isVisible());
        }
    }

    void fieldsTakeAnyTextAndOnlyTheyTakeFocus() {
        TRangeFrame row(nullptr);
        for (QLineEdit* field : {row.ScaleEdit, row.OffsetEdit}) {
            // Qt's own default for maxLength is 32767, so the row has to raise it for this to
            // hold.
            QCOMPARE(field->maxLength(), std::numeric_limits<int>::max());
            QVERIFY(!field->isReadOnly());
            QVERIFY(field->validator() == nullptr);
            QCOMPARE(field->inputMask(), QString());
            QCOMPARE(field->focusPolicy(), Qt::StrongFocus);
        }
        // The frame and its labels differ in type; the casts give the braced list the single type
        // that the loop needs.
        for (QWidget* label :
             {static_cast<QWidget*>(&row), static_cast<QWidget*>(row.RangeLabel),
              static_cast<QWidget*>(row.ScaleLabel), static_cast<QWidget*>(row.OffsetLabel)}) {
            QCOMPARE(label->focusPolicy(), Qt::NoFocus);
        }
        // Qt's focus chain also holds widgets that refuse the focus, so the two fields must be
        // direct neighbours in it, with no label between them.
        QCOMPARE(row.ScaleEdit->nextInFocusChain(), row.OffsetEdit);
    }

    void arrangementFollowsTheWidth_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("in the designed window") << 268;
        QTest::newRow("wider") << 500;
        QTest::newRow("narrower than the group") << 100;
    }

    void arrangementFollowsTheWidth() {
        TRangeFrame row(nullptr);
        QFETCH(int, width);
        row.resize(width, RangeRowHeight);
        row.show();
        // Qt holds back the resize event of a hidden widget until it is shown, so the geometries
        // are read only after the window is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        const RangeRowGeometry expected = arrangeRangeRow(width);
        QCOMPARE(row.RangeLabel->geometry(), toQRect(expected.rangeLabel));
        QCOMPARE(row.ScaleLabel->geometry(), toQRect(expected.scaleLabel));
        QCOMPARE(row.ScaleEdit->geometry(), toQRect(expected.scaleEdit));
        QCOMPARE(row.OffsetLabel->geometry(), toQRect(expected.offsetLabel));
        QCOMPARE(row.OffsetEdit->geometry(), toQRect(expected.offsetEdit));
    }

    void rangeNameLabelsTheRowForEveryone() {
        TRangeFrame row(nullptr);
        row.setRangeName(QStringLiteral("±5 V"));
        QCOMPARE(row.RangeLabel->text(), QStringLiteral("±5 V"));
        // The accessible name is a fixed word plus the range name, which lets a screen reader tell
        // the fields of one row from those of another.
        QCOMPARE(accessibleName(row.ScaleEdit), QStringLiteral("Scale ±5 V"));
        QCOMPARE(accessibleName(row.OffsetEdit), QStringLiteral("Offset ±5 V"));
        // Nothing visible changes: the fields keep their entries.
        QCOMPARE(row.ScaleEdit->text(), QStringLiteral("1"));
        QCOMPARE(row.OffsetEdit->text(), QStringLiteral("0"));
    }
};

std::unique_ptr<QObject> makeRangeFrameTest() {
    return std::make_unique<RangeFrameTest>();
}

} // namespace tarnwick::test

#include "RangeFrameTest.moc"
