/*
 * Lays a folder out as a squarified treemap of nested tiles and answers hit and label queries on
 * the result. tiles() fixes the size threshold and the focus size, then place() recurses. At each
 * level, LayoutSupport::items yields the pieces, squarify() cuts the rectangle, and LevelColors
 * assigns each piece its colour. Folders that are large enough on screen become frames whose inset
 * interior is laid out one level deeper. Tiles are appended in pre-order, which is why hit()
 * searches from the back. squarify() fills the remaining rectangle one row at a time along its
 * shorter side, growing a row while its worst aspect ratio does not get worse.
 */
#include "Treemap.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vaskoro::diagrams
{

namespace
{

constexpr double kMinSide = 4; // a rectangle this narrow or low, or smaller, gets no tiles
constexpr int kMaxNestDepth = 2; // frames at depth 1 and 2: tiles reach depth 3
constexpr double kNestMinWidth = 36; // a frame must be wider than this …
constexpr double kNestMinHeight = 30; // … and higher than this
constexpr double kHeaderMinWidth = 70;
constexpr double kHeaderMinHeight = 44;
constexpr double kFrameInset = 2;
constexpr double kLeafLabelMinWidth = 64;
constexpr double kLeafLabelMinHeight = 34;
constexpr double kLabelClipInsetX = 3;
constexpr double kLabelClipInsetY = 1;
constexpr double kLabelX = 5;
constexpr double kHeaderNameY = 3;
constexpr double kLeafNameY = 4;
constexpr double kLeafSizeY = 19;

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Running sums of the row being built, so a candidate costs O(1) to judge.
struct Row {
    double total = 0;
    double smallest = kInfinity;
    double largest = -kInfinity;

    // Returns the extended sums and leaves this row unchanged, so a rejected candidate costs
    // nothing to undo.
    Row with(double area) const { return { total + area, std::min(smallest, area), std::max(largest, area) }; }
};

// The worst aspect ratio of a row laid along a side of length s (s2 = s²); infinite for a row
// without positive total or with an empty piece. NaN (from overflowing areas) propagates so
// that the caller can refuse a candidate it cannot judge.
double worst(const Row& row, double s2)
{
    if (row.total <= 0 || row.smallest <= 0)
        return kInfinity;
    // Along side s the row is total/s thick and a piece is area·s/total long, giving these two
    // ratios: s = 2 with areas 2 and 2 gives wide 0.5, narrow 2, worst 2.
    const double wide = s2 * row.largest / (row.total * row.total);
    const double narrow = row.total * row.total / (s2 * row.smallest);
    if (std::isnan(wide) || std::isnan(narrow))
        return std::numeric_limits<double>::quiet_NaN();
    return std::max(wide, narrow);
}

// Whether a row whose worst ratio is `current` takes the next piece; `candidate` is the worst
// ratio of the row with that piece added.
bool accepts(double current, double candidate)
{
    // A row whose ratio is infinite (it holds a zero piece) takes any piece that can be judged, so
    // zero pieces join a row rather than each starting one.
    if (std::isfinite(current))
        return current >= candidate; // ties join the row
    return !std::isnan(candidate);
}

struct Placement {
    std::int64_t threshold = 1;
    double focus = 1; // the displayed root's size, at least 1
    std::vector<Tile> tiles;
};

struct Level {
    Rect rect;
    int depth = 1;
    int inheritedColor = 0;
    ColorExtent extent;
};

bool nestable(const LayoutItem& item, int depth)
{
    const FileNode& node = *item.node;
    return item.kind == ItemKind::regular && node.isDirectory() && !node.isAggregate() && !node.children().empty()
        && depth <= kMaxNestDepth;
}

void place(FileNode& node, const Level& level, const NodePtr& free, Placement& out)
{
    const Rect& rect = level.rect;
    // A rectangle too small for tiles also ends the recursion below it.
    if (rect.width <= kMinSide || rect.height <= kMinSide)
        return;
    const std::vector<LayoutItem> items = LayoutSupport::items(node, out.threshold, free);
    if (items.empty())
        return;

    std::vector<double> sizes;
    sizes.reserve(items.size());
    for (const LayoutItem& item : items)
        sizes.push_back(static_cast<double>(item.size));
    const std::vector<Rect> rects = TreemapLayout::squarify(sizes, rect);

    // Doubles: two int64 sizes near the limit must not overflow when added.
    const double total = static_cast<double>(node.size()) + (free ? static_cast<double>(free->size()) : 0.0);
    LevelColors colors(level.depth, level.inheritedColor, level.extent, total);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const LayoutItem& item = items[i];
        const LevelColors::Piece piece = colors.next(item);
        Tile tile { item.node, rects[i], level.depth, piece.colorIndex, piece.hueShift, false, false };
        // A frame needs width > 36 and height > 30, and a header needs > 70 by > 44: a 60×40
        // folder becomes a frame without a header.
        if (nestable(item, level.depth) && tile.rect.width > kNestMinWidth) {
            tile.nested = tile.rect.height > kNestMinHeight;
            tile.header = tile.nested && tile.rect.width > kHeaderMinWidth && tile.rect.height > kHeaderMinHeight;
        }
        out.tiles.push_back(tile);

        if (tile.nested) {
            const double header = tile.header ? TreemapLayout::kHeaderHeight : 0.0;
            Level inner;
            // The interior is inset by 2 on each side and lies below the header: a 100×80 frame
            // with a header gets 96×61 at (x+2, y+17).
            inner.rect = { tile.rect.x + kFrameInset, tile.rect.y + kFrameInset + header,
                tile.rect.width - 2 * kFrameInset, tile.rect.height - 2 * kFrameInset - header };
            inner.depth = level.depth + 1;
            inner.inheritedColor = tile.colorIndex;
            inner.extent = colors.childExtent(piece, sizes[i], out.focus);
            // Only the top level passes a free-space node; nested levels lay out the folder's own
            // children only.
            place(*item.node, inner, nullptr, out);
        }
    }
}

} // namespace

namespace TreemapLayout
{

std::vector<Tile> tiles(FileNode& root, const Rect& area)
{
    const std::int64_t total = root.size();
    Placement out;
    out.threshold = LayoutSupport::threshold(total);
    // A focus of at least 1 keeps the colour extents' share division finite for an empty root.
    out.focus = std::max(static_cast<double>(total), 1.0);
    Level top;
    top.rect = area;
    place(root, top, LayoutSupport::freeNode(root), out);
    return std::move(out.tiles);
}

std::vector<Rect> squarify(const std::vector<double>& values, const Rect& area)
{
    std::vector<Rect> result(values.size());
    if (values.empty())
        return result;
    double sum = 0;
    for (const double value : values)
        sum += value;
    // `!(… > 0)` also turns away NaN.
    if (!(sum > 0) || !std::isfinite(sum) || !(area.width > 0) || !(area.height > 0))
        return result;

    // Scales values so that their areas sum to the area of the rectangle.
    const double unit = area.width * area.height / sum;
    std::vector<double> areas;
    areas.reserve(values.size());
    for (const double value : values)
        areas.push_back(unit * value);

    Rect rest = area;
    std::size_t first = 0;
    while (first < areas.size()) {
        const double side = std::min(rest.width, rest.height);
        const double s2 = side * side;
        // A row always takes at least its first piece, so first advances on every pass and the
        // loop ends.
        Row row = Row {}.with(areas[first]);
        double rowWorst = worst(row, s2);
        std::size_t end = first + 1;
        while (end < areas.size()) {
            const Row candidate = row.with(areas[end]);
            const double candidateWorst = worst(candidate, s2);
            if (!accepts(rowWorst, candidateWorst))
                break;
            row = candidate;
            rowWorst = candidateWorst;
            ++end;
        }
        const double rowSum = row.total;
        // Lay the row along the shorter side.
        if (rest.width >= rest.height) {
            // A wide remainder gets a column at its left edge, with pieces stacked downward:
            // remainder 10×4 with row sum 8 gives a column 2 wide and leaves 8×4.
            const double thickness = rest.height != 0 ? rowSum / rest.height : 0.0;
            double y = rest.y;
            for (std::size_t i = first; i < end; ++i) {
                const double length = thickness != 0 ? areas[i] / thickness : 0.0;
                result[i] = { rest.x, y, thickness, length };
                y += length;
            }
            // The max keeps rounding from leaving a negative width.
            rest = { rest.x + thickness, rest.y, std::max(rest.width - thickness, 0.0), rest.height };
        } else {
            const double thickness = rest.width != 0 ? rowSum / rest.width : 0.0;
            double x = rest.x;
            for (std::size_t i = first; i < end; ++i) {
                const double length = thickness != 0 ? areas[i] / thickness : 0.0;
                result[i] = { x, rest.y, length, thickness };
                x += length;
            }
            rest = { rest.x, rest.y + thickness, rest.width, std::max(rest.height - thickness, 0.0) };
        }
        first = end;
    }
    return result;
}

std::optional<std::size_t> hit(const std::vector<Tile>& tiles, double x, double y)
{
    // Searching from the back finds a frame's contents before the frame itself, since later tiles
    // are drawn on top.
    for (std::size_t i = tiles.size(); i-- > 0;) {
        if (tiles[i].rect.contains(x, y))
            return i;
    }
    return std::nullopt;
}

Rect layoutArea(double viewWidth, double viewHeight)
{
    return Rect { 0, 0, viewWidth, viewHeight }.inset(kViewInset, kViewInset);
}

TileLabel label(const Tile& tile)
{
    TileLabel result;
    const Rect& rect = tile.rect;
    // A header frame shows only its name; a frame without a header and any leaf too small for text
    // get TileText::none.
    if (tile.header) {
        result.text = TileText::header;
        result.nameY = rect.y + kHeaderNameY;
    } else if (!tile.nested && rect.width > kLeafLabelMinWidth && rect.height > kLeafLabelMinHeight) {
        result.text = TileText::nameAndSize;
        result.nameY = rect.y + kLeafNameY;
        result.sizeX = rect.x + kLabelX;
        result.sizeY = rect.y + kLeafSizeY;
    } else {
        return result;
    }
    result.nameX = rect.x + kLabelX;
    result.clip = rect.inset(kLabelClipInsetX, kLabelClipInsetY);
    // Grey pieces (small objects and free space) are marked so their text uses the secondary label
    // colour.
    result.secondaryColor = tile.colorIndex == kSmallObjectsColor || tile.colorIndex == kFreeSpaceColor;
    return result;
}

} // namespace TreemapLayout

} // namespace vaskoro::diagrams
