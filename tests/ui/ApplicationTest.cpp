/*
 * Checks the application object that this test program itself runs on, together with deferredIcon.
 * The cases reach the object through qApp and cast it without a check, so a TTarnwickApplication
 * must exist before they run. Errors are tested in two halves: the box is first built and
 * inspected without being shown, then an exception is thrown out of an event handler and the box
 * that results is captured. The expected titles depend on the name of the running executable.
 */
#include "DeferredIcon.h"
#include "TarnwickApplication.h"
#include "UiTestSupport.h"
#include "UiTests.h"

#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <stdexcept>

namespace tarnwick::test {

namespace {

// An event handler that fails the way a procedure does.
class FailingReceiver : public QObject {
public:
    explicit FailingReceiver(std::string message)
        : message_(std::move(message)) {}

    // Throws for QEvent::User and leaves other events to QObject, so the test decides exactly when
    // the failure happens by sending that one event.
    bool event(QEvent* event) override {
        if (event->type() == QEvent::User) {
            throw std::runtime_error(message_);
        }
        return QObject::event(event);
    }

private:
    std::string message_;
};

} // namespace

class ApplicationTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void titleComesFromTheExecutable() {
        // This program is ApplicationTest: first character as it stands, the rest
        // lowered, as "Tarnwick" comes from the program's own name.
        QCOMPARE(static_cast<TTarnwickApplication*>(qApp)->title(),
                 QStringLiteral("Applicationtest"));
        // Never a display name: Qt would append it to every window title.
        QCOMPARE(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
    }

    void errorBoxIsAModalStopBox() {
        const auto box =
            static_cast<TTarnwickApplication*>(qApp)->makeErrorBox("Floating point overflow");
        // The message passed in has no full stop; the box is expected to add it.
        QCOMPARE(box->text(), QStringLiteral("Floating point overflow."));
        QCOMPARE(box->windowTitle(), QStringLiteral("Applicationtest"));
        QCOMPARE(box->icon(), QMessageBox::Critical);
        QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(box->windowModality(), Qt::ApplicationModal);
    }

    void errorEscapingAHandlerIsShownAndDispatchGoesOn_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("without a full stop") << "'x' is not a valid floating point value"
                                             << "'x' is not a valid floating point value.";
        QTest::newRow("with one") << "Already said."
                                  << "Already said.";
    }

    void errorEscapingAHandlerIsShownAndDispatchGoesOn() {
        QFETCH(QString, message);
        FailingReceiver receiver(message.toStdString());
        // Must exist before the event is sent, because the box appears while sendEvent is still
        // running.
        const ErrorBoxCapture capture;
        QEvent failing(QEvent::User);
        // The exception must not come out of sendEvent, and the event still counts as handled: the
        // call returns true although the handler threw.
        QVERIFY(QCoreApplication::sendEvent(&receiver, &failing));
        QCOMPARE(capture.boxes().size(), 1u);
        QTEST(capture.boxes().front().text, "shown");
        QCOMPARE(capture.boxes().front().caption, QStringLiteral("Applicationtest"));

        // Events keep flowing afterwards.
        QTimer later;
        later.setSingleShot(true);
        // A zero timeout fires on the next pass of the event loop. A single-shot timer turns
        // inactive once its timeout event is delivered, so isActive() going false proves that
        // dispatch still works.
        later.start(0);
        QVERIFY(QTest::qWaitFor([&later] { return !later.isActive(); }));
    }

    void iconIsReadOnlyWhenFirstShown() {
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("icon.png"));
        const auto save = [&file](QColor colour) {
            QImage image(16, 16, QImage::Format_ARGB32);
            image.fill(colour);
            QVERIFY(image.save(file));
        };
        save(Qt::red);
        const QIcon icon = deferredIcon(file, QSize(16, 16));
        // The size comes from the argument given to deferredIcon. Asking for it must not load the
        // file, or the red image would be kept and the last check would fail.
        QCOMPARE(icon.availableSizes(), QList<QSize>{QSize(16, 16)});

        // Replaced before anyone looked: the icon shows what the file holds then.
        save(Qt::blue);
        QCOMPARE(icon.pixmap(16).toImage().pixelColor(8, 8), QColor(Qt::blue));
    }
};

std::unique_ptr<QObject> makeApplicationTest() {
    return std::make_unique<ApplicationTest>();
}

} // namespace tarnwick::test

#include "ApplicationTest.moc"
