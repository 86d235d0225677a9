#include "TarnwickApplication.h"

#include "DeferredIcon.h"
#include "ErrorDisplay.h"
#include "QtText.h"
#include "TextRules.h"

#include <QFontDatabase>
#include <QIcon>
#include <QMessageBox>
#include <QScreen>
#include <exception>

// The icon lives in this static library; its resources register only on request.
static void registerResources() {
    Q_INIT_RESOURCE(tarnwick);
}

namespace tarnwick {

namespace {

// A free look-alike of the font the window was designed with: 8 pt at 96 dpi,
// its 13-px strike. The file holds bitmaps alone (strikes of 13, 16 and 20 px,
// no outlines).
constexpr auto DesignFontFile = "/usr/share/wine/fonts/ms_sans_serif.ttf";
// 8 pt at 96 dpi, in the window's own (logical) pixels.
constexpr int DesignFontPixels = 11;
// Outlines with Arial's widths, which the look-alike's follow closely: at 11 px
// "Connect" takes 40.9 px against the look-alike's 40, "Disconnect" 54.4
// against 54, "127.0.0.1" 45.8 against 45, so every text keeps its place in
// the window's fixed pixel sizes. Wider faces (DejaVu Sans: "Connect" 45.5 px)
// would crowd the 80-px button spot.
constexpr auto ScalableFontFamily = "Liberation Sans";
// Under a device pixel ratio other than 1, Qt draws the glyphs of the font's
// logical size through a scaling transform. Bitmaps cannot follow it: at 2x
// the 13-px glyphs stay 13 px, spaced twice as wide and sitting low in their
// fields. Qt never asks a face for its 16- or 20-px strike (1.25x and 1.5x of
// the designed one), so the look-alike serves ratio 1 alone.
constexpr qreal BitmapFontRatio = 1.0;

// The look-alike's family, added once; empty when the file is missing.
const QString& designFontFamily() {
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(DesignFontFile));
        return id >= 0 ? QFontDatabase::applicationFontFamilies(id).value(0) : QString();
    }();
    return family;
}

// The desktop entry is tarnwick.desktop; docks match windows to it by this name
// (the application id on Wayland).
constexpr auto DesktopFileName = "tarnwick";

} // namespace

QFont TTarnwickApplication::windowFont(qreal devicePixelRatio) {
    const bool bitmapFits = qFuzzyCompare(devicePixelRatio, BitmapFontRatio);
    const QString& design = designFontFamily();
    QFont font(bitmapFits && !design.isEmpty() ? design : QString::fromLatin1(ScalableFontFamily));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(DesignFontPixels);
    return font;
}

TTarnwickApplication::TTarnwickApplication(int& argc, char** argv)
    : QApplication(argc, argv)
    , showErrorBox([](QMessageBox& box) { box.exec(); })
    , title_(QString::fromStdString(applicationTitle(applicationFilePath().toStdString()))) {
    registerResources();
    setDesktopFileName(QString::fromLatin1(DesktopFileName));
    chooseFont();
    const QList<QScreen*> present = screens();
    for (QScreen* screen : present) {
        followScreen(screen);
    }
    connect(this, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        followScreen(screen);
        chooseFont();
    });
    // After the screen has left the list.
    connect(this, &QGuiApplication::screenRemoved, this, &TTarnwickApplication::chooseFont,
            Qt::QueuedConnection);
    setWindowIcon(deferredIcon(QStringLiteral(":/icons/tarnwick.png"), QSize(256, 256)));
}

void TTarnwickApplication::followScreen(QScreen* screen) {
    // The device pixel ratio follows the screen's logical resolution.
    connect(screen, &QScreen::logicalDotsPerInchChanged, this, &TTarnwickApplication::chooseFont);
}

void TTarnwickApplication::chooseFont() {
    // The look-alike only while no screen needs scaled text.
    qreal ratio = BitmapFontRatio;
    const QList<QScreen*> present = screens();
    for (const QScreen* screen : present) {
        if (!qFuzzyCompare(screen->devicePixelRatio(), BitmapFontRatio)) {
            ratio = screen->devicePixelRatio();
        }
    }
    const QFont chosen = windowFont(ratio);
    if (chosen != font()) {
        setFont(chosen);
    }
}

TTarnwickApplication::~TTarnwickApplication() = default;

bool TTarnwickApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        showError(messageOf(error));
        return true;
    }
}

std::unique_ptr<QMessageBox> TTarnwickApplication::makeErrorBox(std::string_view message) const {
    auto box = std::make_unique<QMessageBox>(QMessageBox::Critical, title_,
                                             toQString(errorBoxText(message)), QMessageBox::Ok,
                                             activeWindow());
    box->setWindowModality(Qt::ApplicationModal);
    return box;
}

void TTarnwickApplication::showCaughtError(const std::exception& error) {
    if (auto* application = qobject_cast<TTarnwickApplication*>(instance())) {
        application->showError(messageOf(error));
    } else {
        throw;
    }
}

void TTarnwickApplication::showError(std::string_view message) {
    const std::unique_ptr<QMessageBox> box = makeErrorBox(message);
    showErrorBox(*box);
}

} // namespace tarnwick
