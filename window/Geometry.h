// Points, sizes and rectangles in pixels, for the window rules; each front end
// converts them to its toolkit's own types at its edge.
#pragma once

namespace tarnwick {

struct Point {
    int x = 0;
    int y = 0;
    friend constexpr bool operator==(const Point&, const Point&) = default;
};

struct Size {
    int width = 0;
    int height = 0;
    friend constexpr bool operator==(const Size&, const Size&) = default;
};

// Left, top, width and height; the right and bottom edges lie just outside.
struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    constexpr int right() const { return x + width; }
    constexpr int bottom() const { return y + height; }
    constexpr Rect translated(int dx, int dy) const { return {x + dx, y + dy, width, height}; }
    friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

} // namespace tarnwick
