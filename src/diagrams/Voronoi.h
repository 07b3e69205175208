#pragma once

#include "LayoutSupport.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace vaskoro::diagrams
{

// A point in the Voronoi layout space (800 × 600 units, y downwards).
struct VPoint {
    double x = 0;
    double y = 0;

    bool operator==(const VPoint&) const = default;
};

using VPolygon = std::vector<VPoint>;

// One drawn cell of the Voronoi treemap.
struct VoronoiCell {
    NodePtr node; // the child, the small-objects bucket or the free-space node
    VPolygon poly; // convex, at least 3 vertices, layout space
    VPoint centroid; // area centroid of `poly`: the label anchor
    double area = 0; // of `poly`, in layout units²
    int depth = 1; // 1 for the children of the displayed root
    int colorIndex = 0; // palette slot, kSmallObjectsColor or kFreeSpaceColor
    double hueShift = 0;
    bool nested = false; // the cell was subdivided for the node's children
};

namespace VoronoiLayout
{

// The fixed layout space; a view stretches it to its own size on each axis.
inline constexpr double kWidth = 800;
inline constexpr double kHeight = 600;

inline constexpr int kMaxIterations = 80;
inline constexpr double kConvergence = 0.03; // worst relative cell area error that ends the iteration
inline constexpr double kNestMinArea = 6000; // a cell must be larger than this to be subdivided …
inline constexpr int kMaxDepth = 3; // … and lie above this depth
inline constexpr double kLabelMinScreenArea = 4500; // in view points², after the stretch

// The cells of `root` in the 800 × 600 layout space, in drawing order: pre-order, a parent cell
// before its sub-cells. Folders whose cell is larger than 6000 units² are subdivided inside
// their shrunk cell, down to depth 3. Items whose polygon degenerates get no cell. The same
// tree, size mode and paths give the same cells. Writes the small-objects buckets into the
// folders laid out; reads FileNode::sizeMode(). Runs for long on large folders: call it off the
// main thread.
std::vector<VoronoiCell> cells(FileNode& root);

// How a partition ended.
struct PartitionStats {
    int iterations = 0; // weight updates made: 0 when the start already matched
    bool converged = false; // stopped because every cell was within 3 % of its target
    double error = 0; // worst relative area error of the returned cells (0 for n < 2)
};

// One convex polygon per weight, in input order, together tiling `polygon` (convex) with areas
// close to proportional to the weights: a power diagram whose weights are adjusted up to 80
// times until every cell is within 3 % of its target. The start is derived from `seed` only,
// so the same input gives the same output. No weights → empty; one weight → [polygon]; a
// polygon of area ≤ 1e-6 or weights that do not sum to a positive value → n empty polygons.
// A cell may come out with fewer than 3 vertices (empty or degenerate): it has no area.
std::vector<VPolygon> partition(
    const std::vector<double>& weights, const VPolygon& polygon, std::uint64_t seed, PartitionStats* stats = nullptr);

// The jittered start sites of `partition` (one per weight, inside `polygon`), empty in the
// cases where `partition` makes no diagram (n < 2, degenerate polygon, no positive weight).
std::vector<VPoint> initialSites(const std::vector<double>& weights, const VPolygon& polygon, std::uint64_t seed);

// The power cell of every site clipped to `clip`: the part of `clip` where
// 2 (s_j − s_i) · p ≤ |s_j|² − |s_i|² + w_i − w_j for every other site j. A cell that loses
// all its area comes back empty (or with fewer than 3 vertices). `weights` must have one entry
// per site; otherwise every cell is empty.
std::vector<VPolygon> powerCells(
    const std::vector<VPoint>& sites, const std::vector<double>& weights, const VPolygon& clip);

// The area centroid; the mean of the vertices when the area is (nearly) zero; (0, 0) for no vertices.
VPoint centroid(const VPolygon& polygon);

// The absolute shoelace area; 0 for fewer than 3 vertices.
double area(const VPolygon& polygon);

// Even-odd ray casting; points exactly on an edge may fall either way.
bool contains(const VPolygon& polygon, VPoint point);

// `polygon` scaled towards its centroid by max(1 − 7 / √max(area, 1), 0.8): a cell of 6000 units²
// keeps about 91 % per axis, a huge one nearly all, a small one 80 %.
VPolygon shrink(const VPolygon& polygon, double area);

// Worst |a_i − t_i| / t_i over the cells, t_i = max(A × w_i / Σw, 1e-9) with A the area of
// `polygon`; 0 when `partition` would make no diagram.
double worstRelativeError(
    const std::vector<VPolygon>& cells, const std::vector<double>& weights, const VPolygon& polygon);

// The index of the cell under a point of a view of viewWidth × viewHeight that shows the layout
// space stretched on each axis: the last cell whose polygon contains the mapped point. None
// when no cell does or the view has no positive width or height.
std::optional<std::size_t> hit(
    const std::vector<VoronoiCell>& cells, VPoint point, double viewWidth, double viewHeight);

// The colour identity of each drawn node for the legend; the first cell of a node wins.
LayoutColorTable colorTable(const std::vector<VoronoiCell>& cells);

// Whether a cell carries its name and size when the layout space is stretched by (sx, sy):
// not nested, not free space, and larger than 4500 points² on screen.
bool showsLabel(const VoronoiCell& cell, double sx, double sy);

namespace detail
{

// The straightforward computations, step by step without shortcuts: every site clipped by every
// other in fresh buffers, and the partition iterated on those cells. `powerCells` and
// `partition` must return exactly the same doubles (and the same stats). Kept for tests and
// benchmarks.
std::vector<VPolygon> powerCellsReference(
    const std::vector<VPoint>& sites, const std::vector<double>& weights, const VPolygon& clip);
std::vector<VPolygon> partitionReference(
    const std::vector<double>& weights, const VPolygon& polygon, std::uint64_t seed, PartitionStats* stats = nullptr);

} // namespace detail

} // namespace VoronoiLayout

} // namespace vaskoro::diagrams
