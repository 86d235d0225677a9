// Twin (a) of the start-up figure: the main window's widgets (the same kinds,
// counts, texts and font) built in code at their designed places, with no
// logic at all: no link, no handlers, no arrangement, no focus rules. What it
// costs to start is the toolkit's own price for this window.
#include "FirstPaintQuit.h"
#include "RangeTable.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

namespace {

// The program's own font file and size.
constexpr auto FontFile = "/usr/share/wine/fonts/ms_sans_serif.ttf";
constexpr int FontPixels = 11;

QLabel* label(const QString& text, QWidget* parent, const QRect& geometry,
              Qt::Alignment alignment) {
    auto* widget = new QLabel(text, parent);
    widget->setGeometry(geometry);
    widget->setAlignment(alignment);
    return widget;
}

QLineEdit* edit(const QString& text, QWidget* parent, const QRect& geometry) {
    auto* widget = new QLineEdit(text, parent);
    widget->setGeometry(geometry);
    return widget;
}

QPushButton* button(const QString& text, QWidget* parent, const QRect& geometry) {
    auto* widget = new QPushButton(text, parent);
    widget->setGeometry(geometry);
    return widget;
}

// A range row 268 px wide, as arranged in the window at its designed size.
void addRow(QWidget* content, int code) {
    auto* row = new QFrame(content);
    row->setFrameShape(QFrame::NoFrame);
    row->setGeometry(0, 8 + 24 * code, 268, 24);
    const auto name = tarnwick::RangeNames[static_cast<std::size_t>(code)];
    label(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())), row, {0, 0, 60, 24},
          Qt::AlignCenter);
    label(QStringLiteral("×"), row, {60, 0, 24, 24}, Qt::AlignRight | Qt::AlignVCenter);
    edit(QStringLiteral("1"), row, {84, 0, 80, 24});
    label(QStringLiteral("+"), row, {164, 0, 24, 24}, Qt::AlignRight | Qt::AlignVCenter);
    edit(QStringLiteral("0"), row, {188, 0, 80, 24});
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const int fontId = QFontDatabase::addApplicationFont(QString::fromLatin1(FontFile));
    QFont font(QFontDatabase::applicationFontFamilies(fontId).value(0));
    font.setPixelSize(FontPixels);
    QApplication::setFont(font);

    QWidget window;
    window.setWindowTitle(QStringLiteral("Tarnwick"));
    window.resize(272, 304);

    auto* top = new QWidget(&window);
    top->setGeometry(0, 0, 272, 41);
    edit(QStringLiteral("127.0.0.1"), top, {8, 8, 169, 21});
    label(QStringLiteral("Connecting..."), top, {184, 8, 80, 24}, Qt::AlignCenter);
    button(QStringLiteral("Connect"), top, {184, 8, 80, 24});
    button(QStringLiteral("Disconnect"), top, {184, 8, 80, 24})->hide();

    auto* scroll = new QScrollArea(&window);
    scroll->setGeometry(0, 41, 272, 223);
    scroll->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    auto* content = new QWidget;
    content->setMinimumHeight(200);
    auto* spacer = new QWidget(content);
    spacer->setGeometry(0, 0, 268, 8);
    for (int code = 0; code < tarnwick::RangeCount; ++code) {
        addRow(content, code);
    }
    scroll->setWidget(content);

    auto* bottom = new QWidget(&window);
    bottom->setGeometry(0, 264, 272, 40);
    button(QStringLiteral("Update"), bottom, {8, 8, 80, 24});

    (new QScrollBar(Qt::Vertical, &window))->hide();

    tarnwick::bench::quitAfterFirstPaint(window);
    window.show();
    return application.exec();
}
