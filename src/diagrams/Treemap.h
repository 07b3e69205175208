#pragma once

#include "Geometry.h"
#include "LayoutSupport.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace vaskoro::diagrams
{

// One drawn rectangle of the treemap.
struct Tile {
    NodePtr node; // the child, the small-objects bucket or the free-space node
    Rect rect; // view coordinates
    int depth = 1; // 1 for the children of the displayed root
    int colorIndex = 0; // palette slot, kSmallObjectsColor or kFreeSpaceColor
    double hueShift = 0;
    bool nested = false; // a frame: the node's children are laid out inside it
    bool header = false; // the frame keeps a kHeaderHeight strip at its top for the name
};

// What text a tile carries.
enum class TileText { none, header, nameAndSize };

// Where a tile's text goes. Decided by fixed sizes, so the widget measures no text to decide.
struct TileLabel {
    TileText text = TileText::none;
    Rect clip; // the tile inset by 3 horizontally and 1 vertically
    double nameX = 0, nameY = 0; // top-left corner of the name
    double sizeX = 0, sizeY = 0; // top-left corner of the size line (nameAndSize only)
    bool secondaryColor = false; // small-objects and free-space tiles use the secondary label colour
};

namespace TreemapLayout
{

inline constexpr double kViewInset = 1; // the layout rectangle is the view inset by this on every side
inline constexpr double kHeaderHeight = 15;

// The tiles of `root` inside `area`, in drawing order: pre-order, a frame before its contents,
// so a later tile lies on top of an earlier one. Non-empty folders at depth 1 and 2 that are
// big enough on screen become frames (nested); tiles reach depth 3 at most. An area 4 points
// wide or high or less gets no tiles, nor does a root of size 0 without free space. Writes the
// small-objects buckets into the folders laid out; reads FileNode::sizeMode().
std::vector<Tile> tiles(FileNode& root, const Rect& area);

// The squarified layout of `values` (non-negative) in `area`: one rectangle per value, in input
// order, together covering `area` with areas proportional to the values. Empty for no values;
// all zero rectangles when the sum is not positive and finite or `area` has no positive width
// and height. A value of 0 gets a rectangle of zero width or height.
std::vector<Rect> squarify(const std::vector<double>& values, const Rect& area);

// The index of the tile under the point: the last tile in the list whose rectangle contains it,
// none when no tile does.
std::optional<std::size_t> hit(const std::vector<Tile>& tiles, double x, double y);

// The layout rectangle of a view of the given size.
Rect layoutArea(double viewWidth, double viewHeight);

// The text of a tile: a frame with a header shows its name in the strip; a leaf tile (not
// nested) wider than 64 and higher than 34 shows its name and size; every other tile none.
TileLabel label(const Tile& tile);

} // namespace TreemapLayout

} // namespace vaskoro::diagrams
