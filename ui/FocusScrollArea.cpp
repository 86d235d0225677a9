/*
 * Follows the application's focus changes and scrolls vertically to reveal a focused descendant of
 * the content widget.
 */
#include "FocusScrollArea.h"

#include "Arrangement.h"
#include "Geometry.h"

#include <QApplication>
#include <QScrollBar>

namespace tarnwick {

TFocusScrollArea::TFocusScrollArea(QWidget* parent)
    : QScrollArea(parent) {
    // Not a stop of its own in the Tab order; only the fields inside it are.
    setFocusPolicy(Qt::NoFocus);
    verticalScrollBar()->setSingleStep(ScrollArrowStep);
    // The signal belongs to the application object, which must therefore exist first. Naming this
    // as context ends the connection with the widget.
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* now) { showFocused(now); });
}

bool TFocusScrollArea::focusNextPrevChild(bool next) {
    return QWidget::focusNextPrevChild(next);
}

void TFocusScrollArea::showFocused(QWidget* focused) {
    QWidget* content = widget();
    // Focus changes anywhere in the program arrive here, including to no widget at all.
    if (focused == nullptr || content == nullptr || !content->isAncestorOf(focused)) {
        return;
    }
    // Content coordinates do not depend on the current scroll position, as the scroll rule
    // expects.
    const QPoint at = focused->mapTo(content, QPoint(0, 0));
    const Rect field{at.x(), at.y(), focused->width(), focused->height()};
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(
        leastScrollToShowField(bar->value(), viewport()->height(), content->height(), field));
}

} // namespace tarnwick
