// The window's text at the screen's device pixel ratio, which CTest sets with
// QT_SCALE_FACTOR (1, 1.25, 1.5 and 2): it must look like the designed window
// scaled, with glyphs of the scaled size, centred where the designed ones are,
// and every text inside its control.
#include "MainUnit.h"
#include "TarnwickApplication.h"
#include "UiTests.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QTest>
#include <cmath>

namespace tarnwick::test {

namespace {

// A pixel counts as text where it differs this much in grey from the same
// control drawn without text; fainter edge pixels of smoothed glyphs do not.
constexpr int InkThreshold = 64;
// How far a measurement at ratio r may stand from r times the designed one, in
// device pixels: a scaled face cannot land every glyph edge on the pixel that
// scaling the designed bitmap would.
constexpr int WidthSlack = 4;
// A smoothed face's glyphs at ratio r stand at least this share of r times the
// designed bitmap glyphs' height; bitmaps that do not scale stay at 1/r of it.
constexpr qreal HeightShare = 0.8;
// The designed text is itself 1 px off centre (8 px above, 7 below in the
// button); rounding to device pixels may add one.
constexpr int CentreSlack = 2;

// The button drawn at `ratio` into an image of its own, with and without its
// text; where the two differ is the text's ink, in device pixels.
QRect textInk(QPushButton& button, qreal ratio) {
    const auto draw = [&button, ratio] {
        QImage image(button.size() * ratio, QImage::Format_ARGB32);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::white);
        button.render(&image);
        return image;
    };
    const QString text = button.text();
    const QImage withText = draw();
    button.setText(QString());
    const QImage without = draw();
    button.setText(text);

    QRect ink;
    for (int y = 0; y < withText.height(); ++y) {
        for (int x = 0; x < withText.width(); ++x) {
            if (std::abs(qGray(withText.pixel(x, y)) - qGray(without.pixel(x, y))) > InkThreshold) {
                ink |= QRect(x, y, 1, 1);
            }
        }
    }
    return ink;
}

qreal screenRatio() {
    return qEnvironmentVariableIsSet("QT_SCALE_FACTOR")
               ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble()
               : 1.0;
}

} // namespace

class FontScaleTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        form_.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form_));
        // The ratio under test really is the window's.
        QVERIFY(qFuzzyCompare(form_.devicePixelRatio(), screenRatio()));
    }

    void connectLooksLikeTheDesignScaled() {
        const qreal ratio = form_.devicePixelRatio();
        // The designed look: the same button at ratio 1 in the font for ratio 1.
        QPushButton designed(form_.ConnectButton->text());
        designed.setFont(TTarnwickApplication::windowFont(1.0));
        designed.resize(form_.ConnectButton->size());
        const QRect design = textInk(designed, 1.0);
        const QRect scaled = textInk(*form_.ConnectButton, ratio);
        QVERIFY(!design.isEmpty());
        QVERIFY(!scaled.isEmpty());

        QVERIFY2(std::abs(scaled.width() - design.width() * ratio) <= WidthSlack,
                 qPrintable(QStringLiteral("text %1 px wide at %2x, designed %3 px")
                                .arg(scaled.width())
                                .arg(ratio)
                                .arg(design.width())));
        // Glyphs of the scaled size, not the designed ones spaced wider.
        QVERIFY2(scaled.height() >= design.height() * ratio * HeightShare,
                 qPrintable(QStringLiteral("text %1 px high at %2x, designed %3 px")
                                .arg(scaled.height())
                                .arg(ratio)
                                .arg(design.height())));
        // Centred in the button as the designed text is.
        const QSize button = form_.ConnectButton->size() * ratio;
        const int above = scaled.top();
        const int below = button.height() - 1 - scaled.bottom();
        QVERIFY2(
            std::abs(above - below) <= CentreSlack,
            qPrintable(QStringLiteral("%1 px above the text, %2 px below").arg(above).arg(below)));
        QVERIFY(std::abs(scaled.center().x() - design.center().x() * ratio) <= CentreSlack);
    }

    void everyTextFitsItsControl() {
        // Each text at its widest: the notice and both button captions in the
        // shared spot, each range label in its row.
        for (QLabel* label : form_.findChildren<QLabel*>()) {
            const QFontMetrics metrics(label->font());
            const QRect room = label->contentsRect();
            QVERIFY2(metrics.horizontalAdvance(label->text()) <= room.width() &&
                         metrics.height() <= room.height(),
                     qPrintable(label->text()));
        }
        for (QPushButton* button : form_.findChildren<QPushButton*>()) {
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            const QRect room =
                button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
            const QFontMetrics metrics(button->font());
            QVERIFY2(metrics.horizontalAdvance(button->text()) <= room.width() &&
                         metrics.height() <= room.height(),
                     qPrintable(button->text()));
        }
        for (QLineEdit* field : form_.findChildren<QLineEdit*>()) {
            const QFontMetrics metrics(field->font());
            QStyleOptionFrame option;
            option.initFrom(field);
            option.lineWidth =
                field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field);
            // QLineEdit keeps 2 px left and right and 1 px above and below the
            // text line inside its contents.
            const QRect room = field->style()
                                   ->subElementRect(QStyle::SE_LineEditContents, &option, field)
                                   .adjusted(2, 1, -2, -1);
            QVERIFY2(metrics.horizontalAdvance(field->text()) <= room.width() &&
                         metrics.height() <= room.height(),
                     qPrintable(field->objectName() + QLatin1Char(' ') + field->text()));
        }
    }

private:
    TMainForm form_;
};

std::unique_ptr<QObject> makeFontScaleTest() {
    return std::make_unique<FontScaleTest>();
}

} // namespace tarnwick::test

#include "FontScaleTest.moc"
