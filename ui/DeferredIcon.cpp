/*
 * Wraps a file-based icon that is built on the first request to paint or measure it, then kept for
 * later requests.
 */
#include "DeferredIcon.h"

#include <utility>

namespace tarnwick {

DeferredIconEngine::DeferredIconEngine(QString fileName, QSize size)
    : fileName_(std::move(fileName))
    , size_(size) {}

const QIcon& DeferredIconEngine::loaded() {
    // The icon counts as loaded once constructed, even if the file gave no image, so there is no
    // second attempt.
    if (!icon_) {
        icon_.emplace(fileName_);
    }
    return *icon_;
}

void DeferredIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
                               QIcon::State state) {
    loaded().paint(painter, rect, Qt::AlignCenter, mode, state);
}

QPixmap DeferredIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) {
    return loaded().pixmap(size, mode, state);
}

QSize DeferredIconEngine::actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) {
    return loaded().actualSize(size, mode, state);
}

QList<QSize> DeferredIconEngine::availableSizes(QIcon::Mode, QIcon::State) {
    // Answered from the size given at construction, so asking for sizes does not load the file.
    return {size_};
}

QIconEngine* DeferredIconEngine::clone() const {
    // The copy starts unloaded and builds its own icon when needed; the caller owns it.
    return new DeferredIconEngine(fileName_, size_);
}

QString DeferredIconEngine::key() const {
    return QStringLiteral("DeferredIconEngine");
}

QIcon deferredIcon(const QString& fileName, QSize size) {
    // QIcon takes ownership of the engine.
    return QIcon(new DeferredIconEngine(fileName, size));
}

} // namespace tarnwick
