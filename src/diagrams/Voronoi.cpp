#include "Voronoi.h"

#include "Geometry.h"
#include "Treemap.h"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace vaskoro::diagrams
{

namespace
{

using VoronoiLayout::PartitionStats;

constexpr double kMinPolygonArea = 1e-6; // a polygon this small or smaller is split into empty cells
constexpr double kMinTarget = 1e-9; // keeps the relative error of a zero weight finite
constexpr double kMinTwiceArea = 1e-9; // below this the centroid falls back to the vertex mean
constexpr int kInsideSteps = 24; // bisection steps that pull a start site into the polygon
constexpr std::uint64_t kZeroSeedState = 0x9e3779b97f4a7c15ULL;
constexpr std::uint64_t kMmixMultiplier = 6364136223846793005ULL;
constexpr std::uint64_t kMmixIncrement = 1442695040888963407ULL;
constexpr double kUnitScale = 0x1p-53; // 53 random bits → [0, 1)
constexpr double kJitter = 0.01; // of √area: breaks the symmetry of the squarified start
constexpr double kStep = 0.6; // share of a cell's area error moved into its weight per iteration
constexpr double kCap = 0.9; // weight differences stay below this share of the squared site distance
constexpr int kCapPasses = 2;
constexpr int kRecentreEvery = 3; // sites move to their cells' centroids every third iteration
constexpr double kShrinkPerSqrtArea = 7;
constexpr double kMinShrink = 0.8;
// The no-cut test below allows this much relative slack: far more than the rounding error of
// evaluating a half-plane (a few units in the last place), so a skipped clip is certain to
// have kept every vertex; far too little to skip a clip that matters for speed.
constexpr double kNoCutSlack = 1e-12;
constexpr double kNoCutFloor = 1e-300; // rounding of products that underflow

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Twice the signed area (shoelace sum).
double twiceSignedArea(const VPoint* v, std::size_t count)
{
    double sum = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const VPoint& a = v[k];
        const VPoint& b = v[k + 1 == count ? 0 : k + 1];
        sum += a.x * b.y - b.x * a.y;
    }
    return sum;
}

double cellArea(const VPoint* v, std::size_t count)
{
    return count < 3 ? 0.0 : std::abs(twiceSignedArea(v, count)) / 2;
}

VPoint centroidOf(const VPoint* v, std::size_t count)
{
    if (count == 0)
        return {};
    double sum = 0, cx = 0, cy = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const VPoint& a = v[k];
        const VPoint& b = v[k + 1 == count ? 0 : k + 1];
        const double c = a.x * b.y - b.x * a.y;
        sum += c;
        cx += (a.x + b.x) * c;
        cy += (a.y + b.y) * c;
    }
    if (std::abs(sum) >= kMinTwiceArea)
        return { cx / (3 * sum), cy / (3 * sum) };
    double mx = 0, my = 0;
    for (std::size_t k = 0; k < count; ++k) {
        mx += v[k].x;
        my += v[k].y;
    }
    const auto m = static_cast<double>(count);
    return { mx / m, my / m };
}

double squaredNorm(VPoint p)
{
    return p.x * p.x + p.y * p.y;
}

// The half-plane of points closer to site i than to site j in power distance is g(p) ≤ 0.
struct HalfPlane {
    double ax = 0, ay = 0, rhs = 0;

    double at(VPoint p) const { return ax * p.x + ay * p.y - rhs; }
};

HalfPlane halfPlane(VPoint si, double normI, double wi, VPoint sj, double normJ, double wj)
{
    return { 2 * (sj.x - si.x), 2 * (sj.y - si.y), normJ - normI + wi - wj };
}

bool crosses(double ga, double gb)
{
    return (ga < 0 && gb > 0) || (ga > 0 && gb < 0);
}

VPoint crossing(VPoint a, VPoint b, double ga, double gb)
{
    return { a.x + (b.x - a.x) * ga / (ga - gb), a.y + (b.y - a.y) * ga / (ga - gb) };
}

// One Sutherland–Hodgman step, written plainly.
VPolygon clipPlain(const VPolygon& polygon, const HalfPlane& h)
{
    VPolygon out;
    const std::size_t m = polygon.size();
    if (m < 3)
        return out;
    for (std::size_t k = 0; k < m; ++k) {
        const VPoint a = polygon[k];
        const VPoint b = polygon[(k + 1) % m];
        const double ga = h.at(a);
        const double gb = h.at(b);
        if (ga <= 0)
            out.push_back(a);
        if (crosses(ga, gb))
            out.push_back(crossing(a, b, ga, gb));
    }
    return out;
}

// Bounding box of a cell, for deciding without touching its vertices that a half-plane
// cannot cut it.
struct Box {
    double minX = kInfinity, minY = kInfinity, maxX = -kInfinity, maxY = -kInfinity;
    // False once a vertex is NaN or infinite: min/max pass over NaN, and such a box proves nothing.
    bool finite = true;

    static Box of(const VPoint* v, std::size_t count)
    {
        Box box;
        for (std::size_t k = 0; k < count; ++k) {
            box.minX = std::min(box.minX, v[k].x);
            box.minY = std::min(box.minY, v[k].y);
            box.maxX = std::max(box.maxX, v[k].x);
            box.maxY = std::max(box.maxY, v[k].y);
            box.finite = box.finite && std::isfinite(v[k].x) && std::isfinite(v[k].y);
        }
        return box;
    }

    // True only when h.at(v) ≤ 0 as computed for every vertex v in the box, so that clipping
    // by h would return the polygon unchanged. The linear g is largest at a corner of the box;
    // that corner's value plus `margin`, a bound on the rounding of evaluating g at the corner
    // and at any vertex, must be ≤ 0. NaN or an infinite margin makes the answer false.
    bool keepsAll(const HalfPlane& h, double margin) const
    {
        const double x = h.ax > 0 ? maxX : minX;
        const double y = h.ay > 0 ? maxY : minY;
        return finite && h.ax * x + h.ay * y - h.rhs + margin <= 0;
    }
};

// Power cells with every buffer kept between calls: all cells' vertices in one array.
//
// Each cell is clipped by exactly the half-planes, in exactly the order and with exactly the
// arithmetic of powerCellsReference; the only difference is that a half-plane that keeps every
// vertex is passed over, since the clip would have returned the polygon unchanged. The box test
// decides that with a margin of 1e-12 × M, M ≥ |a_x x| + |a_y y| + |rhs| for every pair of
// sites and every point of the clip polygon's box; the rounding of g at a vertex and at the
// box corner is below 1e-15 × M. (Cells stay inside the clip box up to a few units in the last
// place per clip: crossing points lie on their edge up to rounding.)
class PowerDiagram
{
public:
    void compute(const std::vector<VPoint>& sites, const std::vector<double>& weights, const VPolygon& clip)
    {
        const std::size_t n = sites.size();
        m_sites.resize(n);
        double largestX = 0, largestY = 0, largestNorm = 0, largestWeight = 0;
        for (std::size_t i = 0; i < n; ++i) {
            m_sites[i] = { sites[i].x, sites[i].y, squaredNorm(sites[i]), weights[i] };
            largestX = std::max(largestX, std::abs(sites[i].x));
            largestY = std::max(largestY, std::abs(sites[i].y));
            largestNorm = std::max(largestNorm, m_sites[i].norm);
            largestWeight = std::max(largestWeight, std::abs(weights[i]));
        }
        const Box clipBox = Box::of(clip.data(), clip.size());
        const double clipX = std::max(std::abs(clipBox.minX), std::abs(clipBox.maxX));
        const double clipY = std::max(std::abs(clipBox.minY), std::abs(clipBox.maxY));
        // |a_x| ≤ 4 max|x_s|, |rhs| ≤ 2 max|s|² + 2 max|w|. An infinity makes the margin infinite
        // (nothing is skipped); a pair with NaN gets NaN in its own test, which then fails.
        const double bound = 4 * largestX * clipX + 4 * largestY * clipY + 2 * largestNorm + 2 * largestWeight;
        const double margin = kNoCutSlack * bound + kNoCutFloor;
        // Cells are independent: large diagrams clip them in parallel chunks, each chunk with
        // its own buffers, and collect them in site order, so the result is the same.
        const std::size_t chunks = n >= kParallelSites ? std::min<std::size_t>(n, kChunks) : 1;
        if (m_clippers.size() < chunks)
            m_clippers.resize(chunks);
        auto clipChunk = [&](std::size_t c) {
            Clipper& clipper = m_clippers[c];
            clipper.vertices.clear();
            clipper.counts.clear();
            clipper.reserve(clip.size());
            for (std::size_t i = n * c / chunks; i < n * (c + 1) / chunks; ++i) {
                std::copy(clip.begin(), clip.end(), clipper.current.begin());
                std::size_t count = clip.size();
                Box box = clipBox;
                const Site si = m_sites[i];
                for (std::size_t j = 0; j < n; ++j) {
                    if (j == i)
                        continue;
                    if (count < 3) {
                        count = 0;
                        break;
                    }
                    const Site& sj = m_sites[j];
                    const HalfPlane h = halfPlane({ si.x, si.y }, si.norm, si.w, { sj.x, sj.y }, sj.norm, sj.w);
                    if (box.keepsAll(h, margin))
                        continue;
                    count = clipper.cut(count, h, box);
                }
                clipper.vertices.insert(clipper.vertices.end(), clipper.current.begin(),
                    clipper.current.begin() + static_cast<std::ptrdiff_t>(count));
                clipper.counts.push_back(count);
            }
        };
        if (chunks > 1)
            tbb::parallel_for(std::size_t { 0 }, chunks, clipChunk);
        else
            clipChunk(0);

        m_vertices.clear();
        m_start.assign(1, 0);
        for (std::size_t c = 0; c < chunks; ++c) {
            const Clipper& clipper = m_clippers[c];
            m_vertices.insert(m_vertices.end(), clipper.vertices.begin(), clipper.vertices.end());
            for (const std::size_t count : clipper.counts)
                m_start.push_back(m_start.back() + count);
        }
    }

    std::size_t count(std::size_t i) const { return m_start[i + 1] - m_start[i]; }
    const VPoint* cell(std::size_t i) const { return m_vertices.data() + m_start[i]; }

    std::vector<VPolygon> polygons() const
    {
        std::vector<VPolygon> out(m_start.size() - 1);
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i].assign(cell(i), cell(i) + count(i));
        return out;
    }

private:
    struct Site {
        double x, y, norm, w;
    };

    // (x, y) as one vector register: the box's minimum and maximum take one step per vertex.
    typedef double Pair __attribute__((vector_size(2 * sizeof(double))));

    // The buffers one thread clips cells with, and the cells it made.
    struct Clipper {
        std::vector<VPoint> current, next;
        std::vector<VPoint> vertices;
        std::vector<std::size_t> counts;

        // Room for a cell of `count` vertices and for one clip of it, which at most doubles it.
        void reserve(std::size_t count)
        {
            // The two vertex buffers trade places after every clip, so they always grow together.
            if (current.size() < 2 * count) {
                current.resize(2 * count);
                next.resize(2 * count);
            }
        }

        // The Sutherland–Hodgman step of clipPlain on the `count` vertices in current, leaving
        // the result in current and its box in `box`; returns the result's vertex count.
        std::size_t cut(std::size_t count, const HalfPlane& h, Box& box)
        {
            reserve(count);
            const VPoint* in = current.data();
            VPoint* out = next.data();
            std::size_t emitted = 0;
            bool keepsAll = true;
            Pair low { kInfinity, kInfinity }, high { -kInfinity, -kInfinity };
            // Kept vertices were checked when they were made; only crossing points are new.
            bool finite = box.finite;
            const double gFirst = h.at(in[0]);
            double ga = gFirst;
            for (std::size_t k = 0; k < count; ++k) {
                const bool last = k + 1 == count;
                const VPoint a = in[k];
                const VPoint b = in[last ? 0 : k + 1];
                const double gb = last ? gFirst : h.at(b);
                if (ga <= 0) {
                    out[emitted++] = a;
                    const Pair v { a.x, a.y };
                    low = v < low ? v : low;
                    high = v > high ? v : high;
                } else {
                    keepsAll = false;
                }
                if (crosses(ga, gb)) {
                    const VPoint p = crossing(a, b, ga, gb);
                    out[emitted++] = p;
                    const Pair v { p.x, p.y };
                    low = v < low ? v : low;
                    high = v > high ? v : high;
                    finite = finite && std::isfinite(p.x) && std::isfinite(p.y);
                }
                ga = gb;
            }
            if (keepsAll)
                return count; // the same polygon, as clipPlain would return it
            box = { low[0], low[1], high[0], high[1], finite };
            std::swap(current, next);
            return emitted;
        }
    };

    static constexpr std::size_t kParallelSites = 48;
    // Cells differ a lot in cost (how many half-planes cut them): more chunks than threads let
    // a thread that is done early take another one.
    static constexpr std::size_t kChunks = 16;

    std::vector<VPoint> m_vertices;
    std::vector<std::size_t> m_start;
    std::vector<Site> m_sites;
    std::vector<Clipper> m_clippers;
};

double sum(const std::vector<double>& values)
{
    double total = 0;
    for (const double value : values)
        total += value;
    return total;
}

bool makesDiagram(double polygonArea, double weightSum)
{
    // Written so that NaN makes no diagram either.
    return polygonArea > kMinPolygonArea && weightSum > 0;
}

std::vector<double> targetAreas(const std::vector<double>& weights, double polygonArea, double weightSum)
{
    std::vector<double> targets(weights.size());
    for (std::size_t i = 0; i < weights.size(); ++i)
        targets[i] = std::max(polygonArea * weights[i] / weightSum, kMinTarget);
    return targets;
}

double worstError(const PowerDiagram& diagram, const std::vector<double>& targets, std::vector<double>& areas)
{
    double worst = 0;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        areas[i] = cellArea(diagram.cell(i), diagram.count(i));
        worst = std::max(worst, std::abs(areas[i] - targets[i]) / targets[i]);
    }
    return worst;
}

// Weight differences below 90 % of the squared site distance; `distances` holds
// 0.9 |s_i − s_j|² row by row.
void capWeights(const std::vector<double>& distances, std::vector<double>& w)
{
    const std::size_t n = w.size();
    for (int pass = 0; pass < kCapPasses; ++pass) {
        for (std::size_t i = 0; i < n; ++i) {
            // w[i] is not read for j ≠ i, so it can live in a register until the row ends; and
            // j = i never changes it (0 < w_i − w_i is false), so the diagonal needs no test.
            const double* q = distances.data() + i * n;
            double wi = w[i];
            for (std::size_t j = 0; j < n; ++j) {
                if (q[j] < wi - w[j])
                    wi = q[j] + w[j];
            }
            w[i] = wi;
        }
    }
}

void measureDistances(const std::vector<VPoint>& sites, std::vector<double>& distances)
{
    const std::size_t n = sites.size();
    distances.resize(n * n);
    for (std::size_t i = 0; i < n; ++i) {
        distances[i * n + i] = 0;
        for (std::size_t j = i + 1; j < n; ++j) {
            // (s_j − s_i)² is bit for bit (s_i − s_j)²: negation is exact.
            const double dx = sites[i].x - sites[j].x;
            const double dy = sites[i].y - sites[j].y;
            const double q = kCap * (dx * dx + dy * dy);
            distances[i * n + j] = q;
            distances[j * n + i] = q;
        }
    }
}

std::vector<VPolygon> runPartition(
    const std::vector<double>& weights, const VPolygon& polygon, std::uint64_t seed, PartitionStats* stats)
{
    PartitionStats local;
    PartitionStats& out = stats ? *stats : local;
    out = {};
    const std::size_t n = weights.size();
    if (n == 0)
        return {};
    if (n == 1) {
        out.converged = true;
        return { polygon };
    }
    std::vector<VPoint> sites = VoronoiLayout::initialSites(weights, polygon, seed);
    if (sites.empty())
        return std::vector<VPolygon>(n);

    const std::vector<double> targets = targetAreas(weights, VoronoiLayout::area(polygon), sum(weights));
    std::vector<double> w(n, 0.0);
    std::vector<double> areas(n);
    std::vector<double> distances;
    measureDistances(sites, distances);
    PowerDiagram diagram;
    diagram.compute(sites, w, polygon);

    for (int iteration = 0; iteration < VoronoiLayout::kMaxIterations; ++iteration) {
        const double error = worstError(diagram, targets, areas);
        if (error < VoronoiLayout::kConvergence) {
            out.converged = true;
            out.error = error;
            return diagram.polygons();
        }
        for (std::size_t i = 0; i < n; ++i)
            w[i] = w[i] + kStep * (targets[i] - areas[i]);
        capWeights(distances, w);
        const double mean = sum(w) / static_cast<double>(n);
        for (double& weight : w)
            weight -= mean;
        if (iteration % kRecentreEvery == kRecentreEvery - 1) {
            for (std::size_t i = 0; i < n; ++i) {
                if (diagram.count(i) >= 3)
                    sites[i] = centroidOf(diagram.cell(i), diagram.count(i));
            }
            measureDistances(sites, distances);
        }
        diagram.compute(sites, w, polygon);
        out.iterations = iteration + 1;
    }
    out.error = worstError(diagram, targets, areas);
    return diagram.polygons();
}

struct Level {
    VPolygon polygon;
    int depth = 1;
    int inheritedColor = 0;
    ColorExtent extent;
};

struct Placement {
    std::int64_t threshold = 1;
    double focus = 1; // the displayed root's size, at least 1
    std::vector<VoronoiCell> cells;
};

bool nestable(const LayoutItem& item, int depth, double cellArea)
{
    const FileNode& node = *item.node;
    return item.kind == ItemKind::regular && node.isDirectory() && !node.isAggregate() && !node.children().empty()
        && cellArea > VoronoiLayout::kNestMinArea && depth < VoronoiLayout::kMaxDepth;
}

void place(FileNode& node, const Level& level, const NodePtr& free, Placement& out)
{
    const std::vector<LayoutItem> items = LayoutSupport::items(node, out.threshold, free);
    if (items.empty())
        return;
    std::vector<double> sizes;
    sizes.reserve(items.size());
    for (const LayoutItem& item : items)
        sizes.push_back(static_cast<double>(item.size));
    std::vector<VPolygon> polygons = VoronoiLayout::partition(sizes, level.polygon, LayoutSupport::hash(node.path()));

    // Doubles: two int64 sizes near the limit must not overflow when added.
    const double total = static_cast<double>(node.size()) + (free ? static_cast<double>(free->size()) : 0.0);
    LevelColors colors(level.depth, level.inheritedColor, level.extent, total);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const LayoutItem& item = items[i];
        // Every item takes its colour whether or not it gets a cell, so colours do not shift.
        const LevelColors::Piece piece = colors.next(item);
        const int colorIndex = piece.colorIndex;
        const double hueShift = piece.hueShift;

        VPolygon& polygon = polygons[i];
        if (polygon.size() <= 2)
            continue;
        const double cellArea = VoronoiLayout::area(polygon);
        const bool nested = nestable(item, level.depth, cellArea);
        const VPoint center = VoronoiLayout::centroid(polygon);
        VPolygon inner = nested ? VoronoiLayout::shrink(polygon, cellArea) : VPolygon {};
        out.cells.push_back(
            { item.node, std::move(polygon), center, cellArea, level.depth, colorIndex, hueShift, nested });
        if (!nested)
            continue;

        Level sub;
        sub.polygon = std::move(inner);
        sub.depth = level.depth + 1;
        sub.inheritedColor = colorIndex;
        sub.extent = colors.childExtent(piece, sizes[i], out.focus);
        place(*item.node, sub, nullptr, out);
    }
}

} // namespace

namespace VoronoiLayout
{

std::vector<VoronoiCell> cells(FileNode& root)
{
    const std::int64_t total = root.size();
    Placement out;
    out.threshold = LayoutSupport::threshold(total);
    out.focus = static_cast<double>(std::max<std::int64_t>(total, 1));
    Level level;
    level.polygon = { { 0, 0 }, { kWidth, 0 }, { kWidth, kHeight }, { 0, kHeight } };
    place(root, level, LayoutSupport::freeNode(root), out);
    return std::move(out.cells);
}

std::vector<VPolygon> partition(
    const std::vector<double>& weights, const VPolygon& polygon, std::uint64_t seed, PartitionStats* stats)
{
    return runPartition(weights, polygon, seed, stats);
}

std::vector<VPoint> initialSites(const std::vector<double>& weights, const VPolygon& polygon, std::uint64_t seed)
{
    const std::size_t n = weights.size();
    const double polygonArea = area(polygon);
    if (n < 2 || !makesDiagram(polygonArea, sum(weights)))
        return {};

    // Squarified rectangles of the bounding box give well-spread sites of roughly the right shares.
    const Box box = Box::of(polygon.data(), polygon.size());
    const std::vector<Rect> rects
        = TreemapLayout::squarify(weights, { box.minX, box.minY, box.maxX - box.minX, box.maxY - box.minY });
    const VPoint center = centroid(polygon);
    std::vector<VPoint> sites(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Rect& r = rects[i];
        const VPoint start { r.x + r.width / 2, r.y + r.height / 2 };
        VPoint site = start;
        if (!contains(polygon, start)) {
            // The smallest pull towards the centroid that lands inside.
            double lo = 0, hi = 1;
            for (int step = 0; step < kInsideSteps; ++step) {
                const double mid = (lo + hi) / 2;
                const VPoint probe { start.x + mid * (center.x - start.x), start.y + mid * (center.y - start.y) };
                if (contains(polygon, probe))
                    hi = mid;
                else
                    lo = mid;
            }
            site = { start.x + hi * (center.x - start.x), start.y + hi * (center.y - start.y) };
        }
        sites[i] = site;
    }

    // MMIX linear congruential generator, advanced twice per site.
    std::uint64_t state = seed == 0 ? kZeroSeedState : seed;
    const double root = std::sqrt(polygonArea);
    for (VPoint& site : sites) {
        const std::uint64_t first = state * kMmixMultiplier + kMmixIncrement;
        const std::uint64_t second = first * kMmixMultiplier + kMmixIncrement;
        const double jx = static_cast<double>(first >> 11) * kUnitScale - 0.5;
        const double jy = static_cast<double>(second >> 11) * kUnitScale - 0.5;
        site.x += jx * kJitter * root;
        site.y += jy * kJitter * root;
        state = second;
    }
    return sites;
}

std::vector<VPolygon> powerCells(
    const std::vector<VPoint>& sites, const std::vector<double>& weights, const VPolygon& clip)
{
    if (weights.size() != sites.size())
        return std::vector<VPolygon>(sites.size());
    PowerDiagram diagram;
    diagram.compute(sites, weights, clip);
    return diagram.polygons();
}

VPoint centroid(const VPolygon& polygon)
{
    return centroidOf(polygon.data(), polygon.size());
}

double area(const VPolygon& polygon)
{
    return cellArea(polygon.data(), polygon.size());
}

bool contains(const VPolygon& polygon, VPoint point)
{
    bool inside = false;
    const std::size_t m = polygon.size();
    for (std::size_t i = 0, j = m - 1; i < m; j = i++) {
        const VPoint& a = polygon[i];
        const VPoint& b = polygon[j];
        if ((a.y > point.y) != (b.y > point.y) && point.x < (b.x - a.x) * (point.y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}

VPolygon shrink(const VPolygon& polygon, double area)
{
    const double factor = std::max(1 - kShrinkPerSqrtArea / std::sqrt(std::max(area, 1.0)), kMinShrink);
    const VPoint c = centroid(polygon);
    VPolygon out;
    out.reserve(polygon.size());
    for (const VPoint& v : polygon)
        out.push_back({ c.x + (v.x - c.x) * factor, c.y + (v.y - c.y) * factor });
    return out;
}

double worstRelativeError(
    const std::vector<VPolygon>& cells, const std::vector<double>& weights, const VPolygon& polygon)
{
    const double polygonArea = area(polygon);
    const double weightSum = sum(weights);
    if (weights.size() < 2 || cells.size() != weights.size() || !makesDiagram(polygonArea, weightSum))
        return 0;
    const std::vector<double> targets = targetAreas(weights, polygonArea, weightSum);
    double worst = 0;
    for (std::size_t i = 0; i < cells.size(); ++i)
        worst = std::max(worst, std::abs(area(cells[i]) - targets[i]) / targets[i]);
    return worst;
}

std::optional<std::size_t> hit(const std::vector<VoronoiCell>& cells, VPoint point, double viewWidth, double viewHeight)
{
    if (!(viewWidth > 0) || !(viewHeight > 0))
        return std::nullopt;
    const VPoint mapped { point.x / viewWidth * kWidth, point.y / viewHeight * kHeight };
    for (std::size_t i = cells.size(); i-- > 0;) {
        if (contains(cells[i].poly, mapped))
            return i;
    }
    return std::nullopt;
}

LayoutColorTable colorTable(const std::vector<VoronoiCell>& cells)
{
    return diagrams::colorTable(cells);
}

bool showsLabel(const VoronoiCell& cell, double sx, double sy)
{
    return !cell.nested && cell.colorIndex != kFreeSpaceColor && sx * sy * cell.area > kLabelMinScreenArea;
}

namespace detail
{

std::vector<VPolygon> powerCellsReference(
    const std::vector<VPoint>& sites, const std::vector<double>& weights, const VPolygon& clip)
{
    const std::size_t n = sites.size();
    std::vector<VPolygon> cells(n);
    if (weights.size() != n)
        return cells;
    for (std::size_t i = 0; i < n; ++i) {
        VPolygon cell = clip;
        for (std::size_t j = 0; j < n; ++j) {
            if (j != i) {
                const HalfPlane h = halfPlane(
                    sites[i], squaredNorm(sites[i]), weights[i], sites[j], squaredNorm(sites[j]), weights[j]);
                cell = clipPlain(cell, h);
            }
        }
        cells[i] = std::move(cell);
    }
    return cells;
}

std::vector<VPolygon> partitionReference(
    const std::vector<double>& weights, const VPolygon& polygon, std::uint64_t seed, PartitionStats* stats)
{
    PartitionStats local;
    PartitionStats& out = stats ? *stats : local;
    out = {};
    const std::size_t n = weights.size();
    if (n == 0)
        return {};
    if (n == 1) {
        out.converged = true;
        return { polygon };
    }
    const double polygonArea = area(polygon);
    double weightSum = 0;
    for (const double weight : weights)
        weightSum += weight;
    if (!(polygonArea > kMinPolygonArea) || !(weightSum > 0))
        return std::vector<VPolygon>(n);
    std::vector<double> t(n);
    for (std::size_t i = 0; i < n; ++i)
        t[i] = std::max(polygonArea * weights[i] / weightSum, kMinTarget);

    std::vector<VPoint> sites = initialSites(weights, polygon, seed);
    std::vector<double> w(n, 0.0);
    std::vector<VPolygon> cells = powerCellsReference(sites, w, polygon);
    std::vector<double> a(n);
    for (int iteration = 0; iteration < kMaxIterations; ++iteration) {
        double error = 0;
        for (std::size_t i = 0; i < n; ++i) {
            a[i] = area(cells[i]);
            error = std::max(error, std::abs(a[i] - t[i]) / t[i]);
        }
        if (error < kConvergence) {
            out.converged = true;
            out.error = error;
            return cells;
        }
        for (std::size_t i = 0; i < n; ++i)
            w[i] = w[i] + kStep * (t[i] - a[i]);
        for (int pass = 0; pass < kCapPasses; ++pass) {
            for (std::size_t i = 0; i < n; ++i) {
                for (std::size_t j = 0; j < n; ++j) {
                    if (j == i)
                        continue;
                    const double dx = sites[i].x - sites[j].x;
                    const double dy = sites[i].y - sites[j].y;
                    const double q = kCap * (dx * dx + dy * dy);
                    if (q < w[i] - w[j])
                        w[i] = q + w[j];
                }
            }
        }
        double mean = 0;
        for (const double weight : w)
            mean += weight;
        mean /= static_cast<double>(n);
        for (double& weight : w)
            weight -= mean;
        if (iteration % kRecentreEvery == kRecentreEvery - 1) {
            for (std::size_t i = 0; i < n; ++i) {
                if (cells[i].size() >= 3)
                    sites[i] = centroid(cells[i]);
            }
        }
        cells = powerCellsReference(sites, w, polygon);
        out.iterations = iteration + 1;
    }
    out.error = worstRelativeError(cells, weights, polygon);
    return cells;
}

} // namespace detail

} // namespace VoronoiLayout

} // namespace vaskoro::diagrams
