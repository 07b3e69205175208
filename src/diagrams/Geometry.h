#pragma once

namespace vaskoro::diagrams
{

// An axis-aligned rectangle in view coordinates (y grows downwards).
struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    // Half-open: the left and top edges belong to the rectangle, the right and bottom edges do
    // not, so a point on the border of two adjacent rectangles lies in exactly one of them.
    // An empty or negative-sized rectangle contains no point.
    bool contains(double px, double py) const { return px >= x && px < x + width && py >= y && py < y + height; }

    // The rectangle shrunk by `dx` on the left and right and by `dy` at the top and bottom;
    // the size may become zero or negative (callers test it).
    Rect inset(double dx, double dy) const { return { x + dx, y + dy, width - 2 * dx, height - 2 * dy }; }

    bool operator==(const Rect&) const = default;
};

} // namespace vaskoro::diagrams
