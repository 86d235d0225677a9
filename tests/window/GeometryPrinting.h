// Readable failure messages for the window rules' geometry.
#pragma once

#include "Geometry.h"

#include <ostream>

namespace tarnwick {

inline void PrintTo(const Rect& rect, std::ostream* out) {
    *out << "Rect{" << rect.x << ", " << rect.y << ", " << rect.width << ", " << rect.height << "}";
}

inline void PrintTo(const Point& point, std::ostream* out) {
    *out << "Point{" << point.x << ", " << point.y << "}";
}

} // namespace tarnwick
