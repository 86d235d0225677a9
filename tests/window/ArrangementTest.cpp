/*
 * Checks the window's layout arithmetic on plain numbers, without creating a window: a row's
 * columns, the form's bars, the centred position and the scroll position. Apart from the last
 * test, each walks a table and names the case in any failure through SCOPED_TRACE. Expectations do
 * not stop the loop, so one run reports every case that fails.
 */
#include "Arrangement.h"

#include "GeometryPrinting.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

// The group is two pairs of a 24 wide sign and an 80 wide field, 208 in all, and starts at width -
// 208. A width of 268 puts it at 60, which is also the label's width. At 100 it starts at -108,
// while the label's width stops at 0.
TEST(Arrangement, RangeRowKeepsItsGroupFlushRight) {
    struct Case {
        const char* name;
        int width;
        int labelWidth, scaleSign, scaleField, offsetSign, offsetField;
    };
    const Case cases[] = {
        {"in the designed window", 268, 60, 60, 84, 164, 188},
        {"as designed alone", 248, 40, 40, 64, 144, 168},
        {"wider", 500, 292, 292, 316, 396, 420},
        {"exactly the group", 208, 0, 0, 24, 104, 128},
        {"narrower, cut off on the left", 100, 0, -108, -84, -4, 20},
        {"no width", 0, 0, -208, -184, -104, -80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RangeRowGeometry row = arrangeRangeRow(c.width);
        EXPECT_EQ(row.rangeLabel, (Rect{0, 0, c.labelWidth, 24}));
        EXPECT_EQ(row.scaleLabel, (Rect{c.scaleSign, 0, 24, 24}));
        EXPECT_EQ(row.scaleEdit, (Rect{c.scaleField, 0, 80, 24}));
        EXPECT_EQ(row.offsetLabel, (Rect{c.offsetSign, 0, 24, 24}));
        EXPECT_EQ(row.offsetEdit, (Rect{c.offsetField, 0, 80, 24}));
    }
}

// The bars need 41 + 40 = 81 of height, and the middle gets the rest: 304 - 81 = 223. At a height
// of 60 the form itself scrolls by up to 81 - 60 = 21, and its bar leaves 272 - 14 = 258 of width.
// The host field is the width less 103, never below 0, and the button starts 88 from the right
// edge.
TEST(Arrangement, MainFormAnchorsAndScrollsItsBars) {
    struct Case {
        const char* name;
        Size client;
        bool formScrolls;
        int formScrollMaximum;
        Rect topBar, mainScroll, bottomBar, hostEdit, buttonSpot;
    };
    // A scroll bar 14 px wide throughout.
    const Case cases[] = {
        {"designed",
         {272, 304},
         false,
         0,
         {0, 0, 272, 41},
         {0, 41, 272, 223},
         {0, 264, 272, 40},
         {8, 8, 169, 21},
         {184, 8, 80, 24}},
        {"wider and taller",
         {400, 500},
         false,
         0,
         {0, 0, 400, 41},
         {0, 41, 400, 419},
         {0, 460, 400, 40},
         {8, 8, 297, 21},
         {312, 8, 80, 24}},
        {"bars just fit",
         {272, 81},
         false,
         0,
         {0, 0, 272, 41},
         {0, 41, 272, 0},
         {0, 41, 272, 40},
         {8, 8, 169, 21},
         {184, 8, 80, 24}},
        {"bars do not fit",
         {272, 60},
         true,
         21,
         {0, 0, 258, 41},
         {0, 41, 258, 0},
         {0, 41, 258, 40},
         {8, 8, 155, 21},
         {170, 8, 80, 24}},
        {"too narrow for the host field",
         {90, 304},
         false,
         0,
         {0, 0, 90, 41},
         {0, 41, 90, 223},
         {0, 264, 90, 40},
         {8, 8, 0, 21},
         {2, 8, 80, 24}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MainFormGeometry form = arrangeMainForm(c.client, 14);
        EXPECT_EQ(form.formScrollBar, c.formScrolls);
        EXPECT_EQ(form.formScrollMaximum, c.formScrollMaximum);
        EXPECT_EQ(form.topBar, c.topBar);
        EXPECT_EQ(form.mainScroll, c.mainScroll);
        EXPECT_EQ(form.bottomBar, c.bottomBar);
        EXPECT_EQ(form.hostEdit, c.hostEdit);
        EXPECT_EQ(form.buttonSpot, c.buttonSpot);
        // The same in every case, so it has no column in the table.
        EXPECT_EQ(form.updateButton, (Rect{8, 8, 80, 24}));
    }
}

// The window counts as 280 x 331, so 1024 x 768 gives (1024 - 280) / 2 = 372 and 437 / 2 = 218,
// the half dropped. A screen smaller than the window would give negative values, which become 0.
TEST(Arrangement, CentresOnTheScreenWithinItsCorner) {
    struct Case {
        const char* name;
        Size screen;
        Point position;
    };
    const Case cases[] = {
        {"1024 x 768", {1024, 768}, {372, 218}},
        {"odd remainder truncates", {1921, 1082}, {820, 375}},
        {"as large as the window", {280, 331}, {0, 0}},
        {"smaller than the window", {200, 300}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(centredPosition(c.screen), c.position);
    }
}

// A span below the view brings its bottom to the view's bottom, 198 - 96 = 102; one above it, or
// taller than the view, brings its top to the top. The result stays between 0 and 200 less the
// visible height: 210 - 96 = 114 becomes 104.
TEST(Arrangement, ScrollsTheLeastToShowASpan) {
    struct Case {
        const char* name;
        int position, visible, top, bottom, result;
    };
    // Content 200 high throughout.
    const Case cases[] = {
        {"in view stays", 0, 96, 10, 30, 0},
        {"touching the bottom stays", 0, 96, 76, 96, 0},
        {"below: bottom to bottom", 0, 96, 178, 198, 102},
        {"partly below", 0, 96, 82, 102, 6},
        {"above: top to top", 102, 96, 10, 30, 10},
        {"partly above", 20, 96, 10, 30, 10},
        {"taller than the view: top", 0, 10, 58, 78, 58},
        {"taller, already at its top", 58, 10, 58, 78, 58},
        {"clamped to the range", 0, 96, 190, 210, 104},
        {"no range when all fits", 0, 219, 178, 198, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(leastScrollToShow(c.position, c.visible, 200, c.top, c.bottom), c.result);
    }
}

TEST(Arrangement, ShowsAFieldInsideItsBorder) {
    // Row 7's offset field spans content y 176 to 200; inside its border 178 to 198.
    const Rect lastField{188, 176, 80, 24};
    // 198 - 96 = 102, two short of the end of the range at 104, so the lower border stays out of
    // view.
    EXPECT_EQ(leastScrollToShowField(0, 96, 200, lastField), 102);
    // Scrolled to the bottom, the first row's field (inner 10 to 30) comes to the top.
    EXPECT_EQ(leastScrollToShowField(104, 96, 200, Rect{188, 8, 80, 24}), 10);
    // A view lower than the inner area shows its top; the far border stays out.
    EXPECT_EQ(leastScrollToShowField(0, 10, 200, Rect{188, 56, 80, 24}), 58);
}

} // namespace
} // namespace tarnwick
