/*
 * Computes positions and sizes from plain numbers, touching no widgets, so that the window classes
 * only have to apply the results. Widths and heights that could turn negative in a small window
 * are held at zero.
 */
#include "Arrangement.h"

#include <algorithm>

namespace tarnwick {

RangeRowGeometry arrangeRangeRow(int width) {
    // Right-docked from the right edge inward: offset field, "+", scale field, "×".
    RangeRowGeometry row;
    int right = width;
    // Each call moves the shared right edge inward by the element's width, so the order of the
    // calls below is the order on screen, from right to left. The range label gets what remains.
    const auto dockRight = [&right](int elementWidth) {
        right -= elementWidth;
        return QRect(right, 0, elementWidth, RangeRowHeight);
    };
    row.offsetEdit = dockRight(RangeEditWidth);
    row.offsetLabel = dockRight(RangeSignWidth);
    row.scaleEdit = dockRight(RangeEditWidth);
    row.scaleLabel = dockRight(RangeSignWidth);
    row.rangeLabel = QRect(0, 0, std::max(0, right), RangeRowHeight);
    return row;
}

MainFormGeometry arrangeMainForm(QSize client, int scrollBarExtent) {
    MainFormGeometry form;
    int width = client.width();
    if (client.height() < BarsHeight) {
        form.formScrollBar = true;
        form.formScrollMaximum = BarsHeight - client.height();
        // The width shrinks before any rectangle is computed, so everything below leaves room for
        // the scroll bar.
        width = std::max(0, width - scrollBarExtent);
    }
    const int middle = std::max(0, client.height() - BarsHeight);
    form.topBar = QRect(0, 0, width, TopBarHeight);
    form.mainScroll = QRect(0, TopBarHeight, width, middle);
    form.bottomBar = QRect(0, TopBarHeight + middle, width, BottomBarHeight);

    // The host field keeps its left edge and stretches; the button spot keeps its
    // size and stays 8 px from the right edge.
    form.hostEdit = QRect(8, 8, std::max(0, width - 103), 21);
    // Relative to the top bar, like the host field. At width 400 the field spans 8 to 305 and the
    // button 312 to 392.
    form.buttonSpot = QRect(width - 88, 8, 80, 24);
    form.updateButton = QRect(8, 8, 80, 24);
    return form;
}

QPoint centredPosition(QSize screen) {
    return {std::max(0, (screen.width() - MainFormOuterSize.width()) / 2),
            std::max(0, (screen.height() - MainFormOuterSize.height()) / 2)};
}

// With position 50 and visible 100, an item from 140 to 170 ends past 150, so the position becomes
// 70. An item taller than the view is aligned at its top.
int leastScrollToShow(int position, int visible, int content, int top, int bottom) {
    if (top < position || bottom - top > visible) {
        position = top;
    } else if (bottom > position + visible) {
        position = bottom - visible;
    }
    // Content shorter than the view would make the upper limit negative, which std::clamp does not
    // allow below its lower limit of 0.
    return std::clamp(position, 0, std::max(0, content - visible));
}

} // namespace tarnwick
