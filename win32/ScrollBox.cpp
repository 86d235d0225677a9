#include "ScrollBox.h"

#include "Arrangement.h"
#include "Controls.h"

#include <algorithm>

namespace tarnwick {

TScrollBox::TScrollBox(HWND parent, HFONT font, int contentHeight, ErrorDisplay& errors)
    : contentHeight_(contentHeight) {
    // The sunken client edge is the box's 2-px border on each side.
    create(errors, parent, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS,
           WS_EX_CLIENTEDGE | WS_EX_CONTROLPARENT, {});
    content_ = contentPanel_.create(window(), WS_VISIBLE, font, {0, 0, 0, contentHeight_}, errors);
}

int TScrollBox::visibleHeight() const {
    RECT client{};
    GetClientRect(window(), &client);
    return client.bottom;
}

void TScrollBox::setBounds(const Rect& bounds) {
    place(window(), bounds);
    layout();
}

void TScrollBox::layout() {
    // The bar shows only while the content does not fit: a page as large as
    // the range hides it. Showing it narrows the client area and comes back here.
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE | SIF_PAGE;
    info.nMin = 0;
    info.nMax = contentHeight_ - 1;
    info.nPage = static_cast<UINT>(visibleHeight());
    SetScrollInfo(window(), SB_VERT, &info, TRUE);
    // Never a horizontal bar: the rows always take the client width.
    ShowScrollBar(window(), SB_HORZ, FALSE);

    RECT client{};
    GetClientRect(window(), &client);
    position_ =
        std::clamp(position_, 0, std::max(0, contentHeight_ - static_cast<int>(client.bottom)));
    SetScrollPos(window(), SB_VERT, position_, TRUE);
    place(content_, {0, -position_, client.right, contentHeight_});
    if (client.right != contentWidth_) {
        contentWidth_ = client.right;
        if (contentWidthChanged) {
            contentWidthChanged(contentWidth_);
        }
    }
}

void TScrollBox::scrollTo(int position) {
    position = std::clamp(position, 0, std::max(0, contentHeight_ - visibleHeight()));
    if (position == position_) {
        return;
    }
    position_ = position;
    SetScrollPos(window(), SB_VERT, position_, TRUE);
    SetWindowPos(content_, nullptr, 0, -position_, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TScrollBox::showField(HWND field) {
    if (!IsChild(content_, field)) {
        return;
    }
    RECT rect{};
    GetWindowRect(field, &rect);
    MapWindowPoints(HWND_DESKTOP, content_, reinterpret_cast<POINT*>(&rect), 2);
    const Rect inContent{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
    scrollTo(leastScrollToShowField(position_, visibleHeight(), contentHeight_, inContent));
}

void TScrollBox::onScroll(WORD request, int thumb) {
    switch (request) {
    case SB_LINEUP:
        scrollTo(position_ - ScrollArrowStep);
        break;
    case SB_LINEDOWN:
        scrollTo(position_ + ScrollArrowStep);
        break;
    case SB_PAGEUP:
        scrollTo(position_ - visibleHeight());
        break;
    case SB_PAGEDOWN:
        scrollTo(position_ + visibleHeight());
        break;
    case SB_THUMBTRACK: // the content follows the dragged thumb at once
    case SB_THUMBPOSITION:
        scrollTo(thumb);
        break;
    case SB_TOP:
        scrollTo(0);
        break;
    case SB_BOTTOM:
        scrollTo(contentHeight_);
        break;
    default:
        break;
    }
}

LRESULT TScrollBox::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    if (content_ == nullptr) {
        return DefWindowProcW(window(), message, wParam, lParam);
    }
    switch (message) {
    case WM_SIZE:
        layout();
        return 0;
    case WM_VSCROLL:
        // The content is at most a few hundred pixels: the 16-bit thumb suffices.
        onScroll(LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_MOUSEWHEEL: {
        UINT lines = 3;
        SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
        const int notches = GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA;
        scrollTo(position_ - notches * static_cast<int>(lines) * ScrollArrowStep);
        return 0;
    }
    default:
        return DefWindowProcW(window(), message, wParam, lParam);
    }
}

} // namespace tarnwick
