// Tarnwick's own start, the very runTarnwick() of main(), with its command
// line as given, that reports instead of waiting for a user: the text of every
// error box as it comes up (then closed, as OK would), and each row's scale
// and offset when the window is about to show; then it ends.
#include "MainUnit.h"
#include "ProgramStart.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMessageBox>
#include <cstdio>
#include <string>

namespace {

void say(const QString& line) {
    const QByteArray text = line.toUtf8() + '\n';
    std::fwrite(text.data(), 1, static_cast<std::size_t>(text.size()), stdout);
    std::fflush(stdout);
}

class BoxReporter : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            if (auto* box = qobject_cast<QMessageBox*>(watched)) {
                say(QStringLiteral("box: ") + box->text());
                QMetaObject::invokeMethod(box, &QMessageBox::accept, Qt::QueuedConnection);
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

// Before the window is made, so that a box that opening a file brings up is seen.
void watchBoxes() {
    QCoreApplication* application = QCoreApplication::instance();
    application->installEventFilter(new BoxReporter(application));
}
Q_COREAPP_STARTUP_FUNCTION(watchBoxes)

void reportRows(QWidget& window) {
    const auto& form = static_cast<tarnwick::TMainForm&>(window);
    for (const tarnwick::TRangeFrame* row : form.RangeFrames) {
        say(QStringLiteral("row: [%1] [%2]").arg(row->ScaleEdit->text(), row->OffsetEdit->text()));
    }
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                              Qt::QueuedConnection);
}

} // namespace

int main(int argc, char** argv) {
    return tarnwick::runTarnwick(argc, argv, reportRows);
}
