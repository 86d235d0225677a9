#include "FocusScrollArea.h"

#include "Arrangement.h"

#include <QApplication>
#include <QScrollBar>

namespace tarnwick {

TFocusScrollArea::TFocusScrollArea(QWidget* parent)
    : QScrollArea(parent) {
    // Not a stop of its own in the Tab order; only the fields inside it are.
    setFocusPolicy(Qt::NoFocus);
    verticalScrollBar()->setSingleStep(ScrollArrowStep);
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* now) { showFocused(now); });
}

bool TFocusScrollArea::focusNextPrevChild(bool next) {
    return QWidget::focusNextPrevChild(next);
}

void TFocusScrollArea::showFocused(QWidget* focused) {
    QWidget* content = widget();
    if (focused == nullptr || content == nullptr || !content->isAncestorOf(focused)) {
        return;
    }
    const QRect field(focused->mapTo(content, QPoint(0, 0)), focused->size());
    const QRect inner = field.adjusted(EditBorder, EditBorder, -EditBorder, -EditBorder);
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(leastScrollToShow(bar->value(), viewport()->height(), content->height(),
                                    inner.top(), inner.bottom() + 1));
}

} // namespace tarnwick
