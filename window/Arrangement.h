// The pixel arrangement of the main window and the range row, shared by both
// front ends and checked without a display. All sizes are in pixels at 96 dpi,
// the resolution the window was designed for.
#pragma once

#include "Geometry.h"

namespace tarnwick {

// A range row is always this high; its fields fill the full height.
inline constexpr int RangeRowHeight = 24;
// "×" and "+" cells, right-justified so that each sign stands before its field.
inline constexpr int RangeSignWidth = 24;
inline constexpr int RangeEditWidth = 80;
// The right-hand group: "×", scale field, "+", offset field.
inline constexpr int RangeGroupWidth = 2 * RangeSignWidth + 2 * RangeEditWidth;

struct RangeRowGeometry {
    Rect rangeLabel;
    Rect scaleLabel;
    Rect scaleEdit;
    Rect offsetLabel;
    Rect offsetEdit;
};

// The row's children for a row `width` wide: the right-hand group flush with the
// right edge, the range label taking what is left. Below the group's width the
// group is cut off on the left and the label gets no room.
RangeRowGeometry arrangeRangeRow(int width);

// The designed client area of the main window.
inline constexpr Size MainFormClientSize{272, 304};
// The designed outer size, frame included, which centring is computed from.
inline constexpr Size MainFormOuterSize{280, 331};
inline constexpr int TopBarHeight = 41;
inline constexpr int BottomBarHeight = 40;
// Below this client height the window scrolls its bars itself.
inline constexpr int BarsHeight = TopBarHeight + BottomBarHeight;
// One arrow click on either scroll bar moves the content this far.
inline constexpr int ScrollArrowStep = 8;
// The scroll area's sunken border on each side.
inline constexpr int MainScrollBorder = 2;
// Spacer above the first row in the scroll area.
inline constexpr int RowSpacerHeight = 8;
// An entry field's sunken border; what lies inside it is the part that scrolling
// brings into view.
inline constexpr int EditBorder = 2;

struct MainFormGeometry {
    // Whether the window shows its own vertical scroll bar, and its range.
    bool formScrollBar = false;
    int formScrollMaximum = 0;
    // In the window's content, before the window's own scroll offset is applied.
    Rect topBar;
    Rect mainScroll;
    Rect bottomBar;
    // In the top bar.
    Rect hostEdit;
    Rect buttonSpot;
    // In the bottom bar.
    Rect updateButton;
};

// Where the bars, the scroll area and the top bar's controls go for a client area
// of `client`. `scrollBarExtent` is the width of a vertical scroll bar, taken from
// the client width while the window scrolls itself.
MainFormGeometry arrangeMainForm(Size client, int scrollBarExtent);

// The window's position when first shown: centred on a screen of `screen` size,
// never left of or above its top-left corner.
Point centredPosition(Size screen);

// The least scroll position that brings the span [top, bottom) of the content
// into a view `visible` high, starting from `position`. A span taller than the
// view is brought to its top. The result stays within the scroll range of a
// content `content` high.
int leastScrollToShow(int position, int visible, int content, int top, int bottom);

// The same for an entry field at `field` in the content: what must come into
// view is the part inside its sunken border.
int leastScrollToShowField(int position, int visible, int content, Rect field);

} // namespace tarnwick
