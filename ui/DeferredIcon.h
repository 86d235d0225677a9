#pragma once

#include <QIcon>
#include <QIconEngine>
#include <QList>
#include <QSize>
#include <QString>
#include <optional>

namespace tarnwick {

// An icon whose image file is read only when a picture of it is first asked
// for. The window manager asks as the window opens; where nothing shows icons
// (the offscreen platform), decoding it at start would be wasted work.
class DeferredIconEngine : public QIconEngine {
public:
    DeferredIconEngine(QString fileName, QSize size);

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    QIconEngine* clone() const override;
    QString key() const override;

private:
    const QIcon& loaded();

    QString fileName_;
    QSize size_;
    std::optional<QIcon> icon_;
};

// The icon of the image file `fileName` of the given size, read on first use.
QIcon deferredIcon(const QString& fileName, QSize size);

} // namespace tarnwick
