#pragma once

#include "LayoutSupport.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vaskoro::diagrams
{

// Working node of the circle packing: one circle of one level with its nested circles.
struct PackNode {
    NodePtr node;
    int depth = 1; // 1 for the children of the displayed root
    int colorIndex = 0;
    double hueShift = 0;
    double r = 0; // radius in layout units (√bytes), before normalisation
    double x = 0; // centre relative to the parent's centre
    double y = 0;
    std::vector<PackNode> children; // empty for a leaf circle
};

// One drawn circle. The whole packing lies in the unit circle around (0, 0).
struct CircleItem {
    NodePtr node;
    double cx = 0;
    double cy = 0;
    double r = 0;
    int depth = 1;
    int colorIndex = 0;
    double hueShift = 0;
    bool nested = false; // the circle contains child circles
};

struct PackPoint {
    double x = 0;
    double y = 0;

    bool operator==(const PackPoint&) const = default;
};

// Centres in the order of the input radii, and the radius of the circle around (0, 0) that
// encloses them all.
struct PackResult {
    std::vector<PackPoint> positions;
    double radius = 0;
};

// One packed level: its circles (with their packed subtrees) and its enclosing radius.
struct PackLevel {
    std::vector<PackNode> nodes;
    double radius = 0;
};

// The inputs of one level besides its node.
struct PackLevelArgs {
    int depth = 1; // depth of the level's circles
    int colorIndex = 0; // colour index inherited from the depth-1 ancestor
    double r0 = 0; // the level's extent within its depth-1 ancestor, for the hue shift
    double r1 = 1;
    double topShare = 1; // the depth-1 ancestor's share of the displayed total
    NodePtr free; // the free-space node; only ever given to the first level
    std::int64_t threshold = 1; // the small-item threshold of the displayed root
    double focusSize = 1; // max(displayed total, 1)
};

// Where a circle lands on a view of W × H: centre and radius in view coordinates.
struct ScreenCircle {
    double x = 0;
    double y = 0;
    double radius = 0;
};

// Which texts a circle shows.
enum class CircleLabelKind {
    none,
    folderTitle, // a nested circle's name (caption 2, semibold) just inside its top
    name, // a leaf's name (caption, semibold) at the centre
    nameAndSize, // a leaf's name above the centre (caption, semibold) and its size below (caption 2)
};

// Label placement of one circle, in view coordinates; every label is centred on `x` and clipped
// to the circle.
struct CircleLabels {
    CircleLabelKind kind = CircleLabelKind::none;
    double x = 0;
    double nameY = 0; // centre of the name line
    double sizeY = 0; // centre of the size line (nameAndSize only)
};

namespace CirclePacking
{

// Circles of the same level are this much larger than their area says: 3 % spacing.
inline constexpr double kSpacing = 1.03;
// A folder circle is at least this much larger than the packing of its children.
inline constexpr double kFolderMargin = 1.04;
// Folders at this depth or shallower show their children, so the deepest circles are at depth 3.
inline constexpr int kMaxNestedDepth = 2;
// Fraction of min(W, H) / 2 the unit circle fills on screen.
inline constexpr double kViewFill = 0.97;
// Circles of this screen radius or less are neither drawn nor labelled (they can still be hovered).
inline constexpr double kMinDrawnRadius = 1.2;
inline constexpr double kMinFolderTitleRadius = 70;
inline constexpr double kMinLeafNameRadius = 26;
inline constexpr double kMinSizeLineRadius = 36;
inline constexpr double kFolderTitleInset = 11; // below the top of the circle
inline constexpr double kNameAboveCentre = 7; // when the size line is shown
inline constexpr double kSizeBelowCentre = 8;

// The circles of the displayed root's children and their contents (three levels), in pre-order:
// a circle precedes its contents. Empty when the root has nothing to draw. Reads the current
// size mode and writes the small-objects buckets of the folders it visits.
std::vector<CircleItem> layout(FileNode& root);

// One level with its subtrees: the circles of `node`'s selected children (free space
// included when given), each folder at depth ≤ 2 with its own packed level inside when that
// level has more than one circle. Positions are relative to `node`'s centre, in √bytes.
// Empty with radius 0 when nothing is selected.
PackLevel build(FileNode& node, const PackLevelArgs& args);

// Greedy spiral placement of circles of the given radii, largest first (equal radii in input
// order), pulled towards the centre and centred on their bounding box. No radii → (empty, 0);
// one radius → ([(0, 0)], that radius).
PackResult pack(std::span<const double> radii);

// The straightforward search that tests every candidate against every placed circle. `pack`
// returns bit-identical results faster; this one is kept to prove it (tests, benchmarks).
PackResult packReference(std::span<const double> radii);

// D: the screen length of one layout unit in a view of `width` × `height`.
double viewScale(double width, double height);

ScreenCircle toScreen(const CircleItem& item, double width, double height);

// Index of the innermost circle containing the view point (the last one in the list whose
// screen circle contains it, boundary included); none over empty space. Undrawn tiny circles
// count too.
std::optional<std::size_t> hit(std::span<const CircleItem> items, double x, double y, double width, double height);

// Index of the last circle of `node`, the one the highlight fills; none when it is not drawn.
std::optional<std::size_t> lastIndexOf(std::span<const CircleItem> items, const FileNode* node);

// Whether a circle of this screen radius is drawn at all.
bool isDrawn(double screenRadius);

// Which labels a circle shows at its screen size, and where.
CircleLabels labels(const CircleItem& item, const ScreenCircle& circle);

// The colour identity of every drawn node for the legend; the first circle of a node wins.
// Includes the small-objects buckets (-2) and the free space (-3).
LayoutColorTable colorTable(std::span<const CircleItem> items);

} // namespace CirclePacking

} // namespace vaskoro::diagrams
