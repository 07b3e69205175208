#pragma once

#include "Geometry.h"
#include "Sunburst.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace vaskoro::diagrams
{

// What text an icicle piece carries.
enum class IcicleText { none, name, nameAndSize };

// Where a piece's text goes; the widget measures nothing and draws.
struct IcicleLabel {
    IcicleText text = IcicleText::none;
    Rect clip; // the piece inset by 3 horizontally and 1 vertically
    double nameX = 0, nameY = 0; // top-left corner of the name
    double sizeX = 0, sizeY = 0; // top-left corner of the size line (nameAndSize only)
    bool secondaryColor = false; // the small-objects piece uses the secondary label colour
};

// The sunburst unrolled: the arcs of SunburstLayout::arcs become rectangles, the full circle the
// view's width, ring d the band d below the root band 0.
namespace IcicleLayout
{

inline constexpr int kRows = 7; // the root band and one band per ring
inline constexpr double kMaxBandHeight = 72;
inline constexpr double kMinDrawnWidth = 0.5; // pieces this wide or narrower are not drawn
inline constexpr double kRootTextX = 10; // leading edge of the root band's text

// The height of one band: the view height divided into `rows` bands, at most kMaxBandHeight.
// 0 when `rows` is not positive.
double bandHeight(double viewHeight, int rows);

// The rectangle of `arc` in a view `viewWidth` wide: x and width from the angles (2π = the full
// width), y and height from the rings it covers. The free-space wedge is a column through its rings.
Rect rect(const Arc& arc, double viewWidth, double bandHeight);

// Band 0: the displayed root itself, across the full width.
Rect rootBand(double viewWidth, double bandHeight);

// Whether a piece with this rectangle is drawn (and can show a highlight): wider than 0.5.
// A piece that is not drawn can still be hit.
bool isDrawn(const Rect& rect);

// The first arc in list order that covers the band and the angle at (x, y), in a view of the
// given size split into `rows` bands. None over the root band, below band 6, outside the view's
// width (x = viewWidth is the angle 2π, outside every arc) or when the view is empty.
std::optional<std::size_t> hit(
    double x, double y, double viewWidth, double viewHeight, int rows, const std::vector<Arc>& arcs);

// The text of a piece with rectangle `rect`: none for the free-space wedge and for pieces not
// wider than 56 or not higher than 20; the name; and also the size when wider than 70 and
// higher than 36.
IcicleLabel label(const Arc& arc, const Rect& rect);

} // namespace IcicleLayout

} // namespace vaskoro::diagrams
