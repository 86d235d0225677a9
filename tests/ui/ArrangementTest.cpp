/*
 * Checks the layout arithmetic as plain functions of numbers and rectangles, without creating a
 * widget. Each case pairs a _data function, whose rows hold inputs and expected results, with a
 * function of the same name that Qt Test runs once per row. The rows start from the designed sizes
 * and move on to the edges: exact fits, too little room, odd remainders and clamped ranges. Column
 * names and types must agree with the QFETCH and QTEST uses, which look them up at run time.
 */
#include "Arrangement.h"

#include "UiTests.h"

#include <QTest>

namespace tarnwick::test {

class ArrangementTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rangeRow_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("labelWidth");
        QTest::addColumn<int>("scaleSign");
        QTest::addColumn<int>("scaleField");
        QTest::addColumn<int>("offsetSign");
        QTest::addColumn<int>("offsetField");
        // The sign and field pairs form a group 24 + 80 + 24 + 80 = 208 wide, kept at the right
        // edge. It starts at width - 208, here 60, and its parts follow at +24, +104 and +128: 84,
        // 164 and 188. The range label takes the 60 that remain on the left.
        QTest::newRow("in the designed window") << 268 << 60 << 60 << 84 << 164 << 188;
        QTest::newRow("as designed alone") << 248 << 40 << 40 << 64 << 144 << 168;
        QTest::newRow("wider") << 500 << 292 << 292 << 316 << 396 << 420;
        QTest::newRow("exactly the group") << 208 << 0 << 0 << 24 << 104 << 128;
        // The group keeps its size and starts at 100 - 208 = -108, so its left part falls outside
        // the row. The label's width stops at 0 instead of going negative.
        QTest::newRow("narrower, cut off on the left") << 100 << 0 << -108 << -84 << -4 << 20;
        QTest::newRow("no width") << 0 << 0 << -208 << -184 << -104 << -80;
    }

    void rangeRow() {
        QFETCH(int, width);
        const RangeRowGeometry row = arrangeRangeRow(width);
        QFETCH(int, labelWidth);
        QCOMPARE(row.rangeLabel, QRect(0, 0, labelWidth, 24));
        QFETCH(int, scaleSign);
        QCOMPARE(row.scaleLabel, QRect(scaleSign, 0, 24, 24));
        QFETCH(int, scaleField);
        QCOMPARE(row.scaleEdit, QRect(scaleField, 0, 80, 24));
        QFETCH(int, offsetSign);
        QCOMPARE(row.offsetLabel, QRect(offsetSign, 0, 24, 24));
        QFETCH(int, offsetField);
        QCOMPARE(row.offsetEdit, QRect(offsetField, 0, 80, 24));
    }

    void mainForm_data() {
        QTest::addColumn<QSize>("client");
        QTest::addColumn<bool>("formScrolls");
        QTest::addColumn<int>("formScrollMaximum");
        QTest::addColumn<QRect>("topBar");
        QTest::addColumn<QRect>("mainScroll");
        QTest::addColumn<QRect>("bottomBar");
        QTest::addColumn<QRect>("hostEdit");
        QTest::addColumn<QRect>("buttonSpot");
        // A scroll bar 14 px wide throughout.
        QTest::newRow("designed") << QSize(272, 304) << false << 0 << QRect(0, 0, 272, 41)
                                  << QRect(0, 41, 272, 223) << QRect(0, 264, 272, 40)
                                  << QRect(8, 8, 169, 21) << QRect(184, 8, 80, 24);
        // Extra width goes to the host field, 400 - 103 = 297, and the button spot stays 88 from
        // the right edge at 312. Extra height goes to the middle: 500 - 41 - 40 = 419.
        QTest::newRow("wider and taller")
            << QSize(400, 500) << false << 0 << QRect(0, 0, 400, 41) << QRect(0, 41, 400, 419)
            << QRect(0, 460, 400, 40) << QRect(8, 8, 297, 21) << QRect(312, 8, 80, 24);
        // 41 + 40 = 81 is the smallest height without a form scroll bar; the middle part has
        // shrunk to 0.
        QTest::newRow("bars just fit")
            << QSize(272, 81) << false << 0 << QRect(0, 0, 272, 41) << QRect(0, 41, 272, 0)
            << QRect(0, 41, 272, 40) << QRect(8, 8, 169, 21) << QRect(184, 8, 80, 24);
        // The bars need 81 and have 60, so the form scrolls by up to 21. Its scroll bar takes 14
        // of the width, and everything is laid out in 272 - 14 = 258, with the bottom bar at 41,
        // below the visible edge.
        QTest::newRow("bars do not fit")
            << QSize(272, 60) << true << 21 << QRect(0, 0, 258, 41) << QRect(0, 41, 258, 0)
            << QRect(0, 41, 258, 40) << QRect(8, 8, 155, 21) << QRect(170, 8, 80, 24);
        // 90 - 103 would be negative, so the host field gets width 0, while the button spot still
        // follows the right edge: 90 - 88 = 2. Too little width does not make the form scroll.
        QTest::newRow("too narrow for the host field")
            << QSize(90, 304) << false << 0 << QRect(0, 0, 90, 41) << QRect(0, 41, 90, 223)
            << QRect(0, 264, 90, 40) << QRect(8, 8, 0, 21) << QRect(2, 8, 80, 24);
    }

    void mainForm() {
        QFETCH(QSize, client);
        const MainFormGeometry form = arrangeMainForm(client, 14);
        QTEST(form.formScrollBar, "formScrolls");
        QTEST(form.formScrollMaximum, "formScrollMaximum");
        QTEST(form.topBar, "topBar");
        QTEST(form.mainScroll, "mainScroll");
        QTEST(form.bottomBar, "bottomBar");
        QTEST(form.hostEdit, "hostEdit");
        QTEST(form.buttonSpot, "buttonSpot");
        // Compared with a constant because the update button stays in place whatever the client
        // size.
        QCOMPARE(form.updateButton, QRect(8, 8, 80, 24));
    }

    void centring_data() {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QPoint>("position");
        QTest::newRow("1024 x 768") << QSize(1024, 768) << QPoint(372, 218);
        // The window counts as 280 x 331: (1921 - 280) / 2 = 820.5 gives 820, and (1082 - 331) / 2
        // = 375.5 gives 375.
        QTest::newRow("odd remainder truncates") << QSize(1921, 1082) << QPoint(820, 375);
        QTest::newRow("as large as the window") << QSize(280, 331) << QPoint(0, 0);
        // Half the difference would be negative here; the position stops at 0 so that the top left
        // corner stays on the screen.
        QTest::newRow("smaller than the window") << QSize(200, 300) << QPoint(0, 0);
    }

    void centring() {
        QFETCH(QSize, screen);
        QTEST(centredPosition(screen), "position");
    }

    void leastScroll_data() {
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("visible");
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("bottom");
        QTest::addColumn<int>("result");
        // Content 200 high throughout.
        QTest::newRow("in view stays") << 0 << 96 << 10 << 30 << 0;
        // The bottom is exclusive: a view of 96 at position 0 ends at 96, so an item ending there
        // is fully visible.
        QTest::newRow("touching the bottom stays") << 0 << 96 << 76 << 96 << 0;
        // The smallest move that shows the item puts its bottom on the view's bottom: 198 - 96 =
        // 102.
        QTest::newRow("below: bottom to bottom") << 0 << 96 << 178 << 198 << 102;
        QTest::newRow("partly below") << 0 << 96 << 82 << 102 << 6;
        QTest::newRow("above: top to top") << 102 << 96 << 10 << 30 << 10;
        QTest::newRow("partly above") << 20 << 96 << 10 << 30 << 10;
        // An item 20 high cannot fit into 10. Aligning bottoms would give 68 and hide its
        // beginning, so the top wins.
        QTest::newRow("taller than the view: top") << 0 << 10 << 58 << 78 << 58;
        QTest::newRow("taller, already at its top") << 58 << 10 << 58 << 78 << 58;
        // Aligning bottoms asks for 210 - 96 = 114, but the content ends at 200, so the largest
        // position is 200 - 96 = 104.
        QTest::newRow("clamped to the range") << 0 << 96 << 190 << 210 << 104;
        QTest::newRow("no range when all fits") << 0 << 219 << 178 << 198 << 0;
    }

    void leastScroll() {
        QFETCH(int, position);
        QFETCH(int, visible);
        QFETCH(int, top);
        QFETCH(int, bottom);
        QTEST(leastScrollToShow(position, visible, 200, top, bottom), "result");
    }
};

std::unique_ptr<QObject> makeArrangementTest() {
    return std::make_unique<ArrangementTest>();
}

} // namespace tarnwick::test

#include "ArrangementTest.moc"
