// The scrolling list of the main window (MainScroll): a sunken box whose content
// moves under a vertical scroll bar of its own, shown only while the content is
// taller than the box. Arrow clicks move by 8 px, track clicks by the visible
// height, and a dragged thumb moves the content at once.
#pragma once

#include "BaseWindow.h"
#include "Panel.h"

#include <functional>
#include <windows.h>

namespace tarnwick {

class TScrollBox : public BaseWindow<TScrollBox> {
public:
    static constexpr wchar_t ClassName[] = L"TScrollBox";
    static constexpr bool PassesNoticesUp = true;

    // An exception that its handling leaves goes to `errors`.
    TScrollBox(HWND parent, HFONT font, int contentHeight, ErrorDisplay& errors);

    // The window that the rows are placed in; it moves as the box scrolls.
    HWND content() const { return content_; }
    int position() const { return position_; }
    int visibleHeight() const;

    // Called with the content's width whenever the box's client width changes.
    std::function<void(int width)> contentWidthChanged;

    void setBounds(const Rect& bounds);
    void scrollTo(int position);
    // Scrolls the least that brings the entry field `field` (in the content)
    // into view inside its border.
    void showField(HWND field);

private:
    friend class BaseWindow<TScrollBox>;
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    void layout();
    void onScroll(WORD request, int thumb);

    TPanel contentPanel_;
    // Set once the content exists; messages before that go to the system.
    HWND content_ = nullptr;
    int contentHeight_;
    int position_ = 0;
    int contentWidth_ = -1;
};

} // namespace tarnwick
