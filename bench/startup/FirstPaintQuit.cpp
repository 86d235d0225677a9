#include "FirstPaintQuit.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace tarnwick::bench {

namespace {

// Far beyond any start-up here; only a window that never paints reaches it.
constexpr int PaintTimeoutMs = 10000;
constexpr int NoPaintStatus = 3;

class FirstPaintFilter final : public QObject {
public:
    explicit FirstPaintFilter(QObject* parent)
        : QObject(parent) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !painted_) {
            painted_ = true;
            // Queued, so the paint under way (children included) is carried
            // out before the loop ends.
            QMetaObject::invokeMethod(
                this, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool painted_ = false;
};

} // namespace

void quitAfterFirstPaint(QWidget& window) {
    auto* filter = new FirstPaintFilter(&window);
    window.installEventFilter(filter);
    QTimer::singleShot(PaintTimeoutMs, filter, [] { QCoreApplication::exit(NoPaintStatus); });
}

} // namespace tarnwick::bench
