#include "TarnwickApplication.h"

#include "DeferredIcon.h"
#include "TextRules.h"

#include <QFontDatabase>
#include <QIcon>
#include <QMessageBox>
#include <exception>

// The icon lives in this static library; its resources register only on request.
static void registerResources() {
    Q_INIT_RESOURCE(tarnwick);
}

namespace tarnwick {

namespace {

// A free look-alike of the font the window was designed with; its metrics keep
// the texts inside the designed pixel sizes.
constexpr auto DesignFontFile = "/usr/share/wine/fonts/ms_sans_serif.ttf";
// 8 pt at 96 dpi.
constexpr int DesignFontPixels = 11;

QFont designFont() {
    const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(DesignFontFile));
    QFont font(id >= 0 ? QFontDatabase::applicationFontFamilies(id).value(0)
                       : QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(DesignFontPixels);
    return font;
}

} // namespace

TTarnwickApplication::TTarnwickApplication(int& argc, char** argv)
    : QApplication(argc, argv)
    , showErrorBox([](QMessageBox& box) { box.exec(); })
    , title_(QString::fromStdString(applicationTitle(applicationFilePath().toStdString()))) {
    registerResources();
    setFont(designFont());
    setWindowIcon(deferredIcon(QStringLiteral(":/icons/tarnwick.png"), QSize(256, 256)));
}

TTarnwickApplication::~TTarnwickApplication() = default;

bool TTarnwickApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        showError(QString::fromUtf8(error.what()));
        return true;
    }
}

std::unique_ptr<QMessageBox> TTarnwickApplication::makeErrorBox(const QString& message) const {
    auto box = std::make_unique<QMessageBox>(
        QMessageBox::Critical, title_, QString::fromStdString(errorBoxText(message.toStdString())),
        QMessageBox::Ok, activeWindow());
    box->setWindowModality(Qt::ApplicationModal);
    return box;
}

void TTarnwickApplication::showCaughtError(const std::exception& error) {
    if (auto* application = qobject_cast<TTarnwickApplication*>(instance())) {
        application->showError(QString::fromUtf8(error.what()));
    } else {
        throw;
    }
}

void TTarnwickApplication::showError(const QString& message) {
    const std::unique_ptr<QMessageBox> box = makeErrorBox(message);
    showErrorBox(*box);
}

} // namespace tarnwick
