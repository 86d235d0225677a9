// The window rules' geometry in Qt's types, at the Qt front end's edge.
#pragma once

#include "Geometry.h"

#include <QPoint>
#include <QRect>
#include <QSize>

namespace tarnwick {

inline QRect toQRect(const Rect& rect) {
    return {rect.x, rect.y, rect.width, rect.height};
}

inline QSize toQSize(const Size& size) {
    return {size.width, size.height};
}

inline QPoint toQPoint(const Point& point) {
    return {point.x, point.y};
}

inline Size fromQSize(const QSize& size) {
    return {size.width(), size.height()};
}

} // namespace tarnwick
