/*
 * Projects the sunburst's arcs onto rectangles: angle maps linearly to x, with 2π spanning the
 * view width, and ring depth maps to a horizontal band of bandHeight. The functions keep no state.
 * rect and rootBand take the band height from bandHeight. hit recomputes that height from the same
 * row count to invert the mapping, then scans the arcs in list order.
 */
#include "Icicle.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vaskoro::diagrams
{
namespace
{

constexpr double kTwoPi = 2 * std::numbers::pi;

} // namespace

double IcicleLayout::bandHeight(double viewHeight, int rows)
{
    if (rows <= 0)
        return 0;
    // Example: 7 rows in a view 300 high give 42.86; in a view 700 high the 100 is capped to 72.
    return std::min(viewHeight / rows, kMaxBandHeight);
}

Rect IcicleLayout::rect(const Arc& arc, double viewWidth, double bandHeight)
{
    // Example: width 800, band 72, an arc from 0 to π/2 at depth 2 gives x 0, y 144, width 200,
    // height 72; the free wedge (rings 1 to 6) gets y 72 and height 432.
    return { viewWidth * arc.a0 / kTwoPi, bandHeight * arc.depth, viewWidth * (arc.a1 - arc.a0) / kTwoPi,
        bandHeight * (arc.lastDepth() - arc.depth + 1) };
}

Rect IcicleLayout::rootBand(double viewWidth, double bandHeight)
{
    return { 0, 0, viewWidth, bandHeight };
}

bool IcicleLayout::isDrawn(const Rect& rect)
{
    return rect.width > kMinDrawnWidth;
}

std::optional<std::size_t> IcicleLayout::hit(
    double x, double y, double viewWidth, double viewHeight, int rows, const std::vector<Arc>& arcs)
{
    const double h = bandHeight(viewHeight, rows);
    // The negated comparisons also reject NaN sizes, not only zero and negative ones.
    if (!(h > 0) || !(viewWidth > 0))
        return std::nullopt;
    // Compared as a double first: a point far below the view must not overflow the int.
    const double band = std::trunc(y / h);
    // Band 0 is the root band, and a negative y truncates to 0 or below, so neither gives a hit.
    if (!(band >= 1 && band <= kMaxRings))
        return std::nullopt;
    const int ring = static_cast<int>(band);
    const double theta = x / viewWidth * kTwoPi;
    for (std::size_t i = 0; i < arcs.size(); ++i) {
        const Arc& arc = arcs[i];
        if (arc.depth <= ring && ring <= arc.lastDepth() && arc.a0 <= theta && theta < arc.a1)
            return i;
    }
    return std::nullopt;
}

IcicleLabel IcicleLayout::label(const Arc& arc, const Rect& rect)
{
    // The limits are strict: a rectangle exactly 56 wide or exactly 20 high gets no text.
    if (arc.colorIndex == kFreeSpaceColor || !(rect.width > 56 && rect.height > 20))
        return {};
    IcicleLabel result;
    // Example: 80 × 40 gets name and size; 60 × 40 gets only the name, since 60 is not wider than
    // 70.
    result.text = rect.height > 36 && rect.width > 70 ? IcicleText::nameAndSize : IcicleText::name;
    result.clip = rect.inset(3, 1);
    result.nameX = rect.x + 6;
    result.nameY = rect.y + 4;
    if (result.text == IcicleText::nameAndSize) {
        result.sizeX = rect.x + 6;
        // The size line sits 15 below the name line.
        result.sizeY = rect.y + 19;
    }
    result.secondaryColor = arc.colorIndex == kSmallObjectsColor;
    return result;
}

} // namespace vaskoro::diagrams
