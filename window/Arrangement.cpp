/*
 * Works out positions by plain arithmetic, without touching a window. The two layout functions
 * turn a size into rectangles, and the scroll functions turn a current position and a span into
 * the nearest position that shows it.
 */
#include "Arrangement.h"

#include <algorithm>

namespace tarnwick {

RangeRowGeometry arrangeRangeRow(int width) {
    // Right-docked from the right edge inward: offset field, "+", scale field, "×".
    RangeRowGeometry row;
    int right = width;
    // Each call takes its width off `right`, so call order is screen order from the right: a width
    // of 248 gives 168, 144, 64 and 40, leaving the label 40.
    const auto dockRight = [&right](int elementWidth) {
        right -= elementWidth;
        return Rect{right, 0, elementWidth, RangeRowHeight};
    };
    row.offsetEdit = dockRight(RangeEditWidth);
    row.offsetLabel = dockRight(RangeSignWidth);
    row.scaleEdit = dockRight(RangeEditWidth);
    row.scaleLabel = dockRight(RangeSignWidth);
    row.rangeLabel = Rect{0, 0, std::max(0, right), RangeRowHeight};
    return row;
}

MainFormGeometry arrangeMainForm(Size client, int scrollBarExtent) {
    MainFormGeometry form;
    int width = client.width;
    // A height of 60 gives a scroll maximum of 21 and an empty middle.
    if (client.height < BarsHeight) {
        form.formScrollBar = true;
        form.formScrollMaximum = BarsHeight - client.height;
        width = std::max(0, width - scrollBarExtent);
    }
    const int middle = std::max(0, client.height - BarsHeight);
    form.topBar = Rect{0, 0, width, TopBarHeight};
    form.mainScroll = Rect{0, TopBarHeight, width, middle};
    form.bottomBar = Rect{0, TopBarHeight + middle, width, BottomBarHeight};

    // The host field keeps its left edge and stretches; the button spot keeps its
    // size and stays 8 px from the right edge.
    form.hostEdit = Rect{8, 8, std::max(0, width - 103), 21};
    form.buttonSpot = Rect{width - 88, 8, 80, 24};
    form.updateButton = Rect{8, 8, 80, 24};
    return form;
}

Point centredPosition(Size screen) {
    return {std::max(0, (screen.width - MainFormOuterSize.width) / 2),
            std::max(0, (screen.height - MainFormOuterSize.height) / 2)};
}

int leastScrollToShow(int position, int visible, int content, int top, int bottom) {
    // The top wins when both ends cannot fit. With position 0 and 100 visible, a span 112 to 136
    // gives 36.
    if (top < position || bottom - top > visible) {
        position = top;
    } else if (bottom > position + visible) {
        position = bottom - visible;
    }
    // The inner max keeps the upper bound from falling below 0 when the content is shorter than
    // the view.
    return std::clamp(position, 0, std::max(0, content - visible));
}

int leastScrollToShowField(int position, int visible, int content, Rect field) {
    return leastScrollToShow(position, visible, content, field.y + EditBorder,
                             field.bottom() - EditBorder);
}

} // namespace tarnwick
