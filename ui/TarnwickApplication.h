// The application object: the program's font and icon, its title, the name of
// its desktop entry, and the default display of an error that an event handler
// leaves unhandled.
#pragma once

#include <QApplication>
#include <QFont>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <string_view>

class QMessageBox;
class QScreen;

namespace tarnwick {

class TTarnwickApplication : public QApplication {
    Q_OBJECT

public:
    TTarnwickApplication(int& argc, char** argv);
    ~TTarnwickApplication() override;

    // Dispatches like QApplication; an exception that escapes a handler ends that
    // handler and is shown in the error box, and the program carries on.
    bool notify(QObject* receiver, QEvent* event) override;

    // Derived from the executable's name; the caption of the error box.
    const QString& title() const { return title_; }

    // The font of every window for screens of the given device pixel ratio:
    // the designed look at the window's pixel sizes, sharp at any scale.
    static QFont windowFont(qreal devicePixelRatio);

    // The error box for `message`, the error's own bytes (UTF-8, or a file
    // name as the system gave it): its text by the window rules, critical
    // icon, one OK button, modal for the whole application, captioned with
    // the title.
    std::unique_ptr<QMessageBox> makeErrorBox(std::string_view message) const;
    void showError(std::string_view message);

    // For a handler that Qt calls through a signal, from inside its catch block:
    // shows the error being handled in the error box. Exceptions must not pass
    // through Qt's own frames, which are built without unwinding clean-ups, so
    // such handlers catch at their edge and hand the error over here.
    static void showCaughtError(const std::exception& error);

    // How a prepared error box reaches the user; runs it modally until OK.
    std::function<void(QMessageBox&)> showErrorBox;

private:
    // Takes the font for the screens there are now; again whenever one comes,
    // goes or changes its resolution, since a window may move to any of them.
    void chooseFont();
    void followScreen(QScreen* screen);

    QString title_;
};

} // namespace tarnwick
