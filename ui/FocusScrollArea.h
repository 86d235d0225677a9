// The scrolling list of the main window: scrolls by 8 px per arrow click and,
// whenever an entry field inside it takes the focus, by the least amount that
// shows the field inside its border.
#pragma once

#include <QScrollArea>

namespace tarnwick {

class TFocusScrollArea : public QScrollArea {
    Q_OBJECT

public:
    explicit TFocusScrollArea(QWidget* parent = nullptr);

protected:
    // Tab within the list: the focus handler below does the scrolling, so
    // QScrollArea's own (with wide margins, aimed at the text cursor) is left out.
    bool focusNextPrevChild(bool next) override;

private:
    void showFocused(QWidget* focused);
};

} // namespace tarnwick
