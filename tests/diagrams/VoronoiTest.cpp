/*
 * Tests VoronoiLayout, which divides polygons among weighted items with power diagrams. It covers
 * the geometry helpers (area, centroid, shrink, even-odd containment), powerCells clipped to a
 * polygon, and the iterative partition that starts from jittered squarify centres. It also covers
 * cells, which turns a file tree into pre-order VoronoiCell records with nesting, colours and hue
 * shifts. The fast powerCells and partition are checked for equality against the detail reference
 * versions, bit for bit on hostile input. Local helpers measure orientation, convexity and how far
 * one polygon strays outside another, so tilings are checked without fixed expected shapes. hit,
 * showsLabel and colorTable are checked on small hand-built trees.
 */
#include "diagrams/Voronoi.h"

#include "TestTrees.h"
#include "diagrams/Treemap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <stdexcept>
#include <string>

namespace vaskoro::diagrams
{
namespace
{

using test::addFile;
using test::addFolder;
using test::addFreeSpace;
using test::makeRoot;

// The 800 × 600 rectangle, with positive signed area 480000. cells is expected to give exactly
// this polygon to a single drawable item.
const VPolygon kLayoutRect { { 0, 0 }, { 800, 0 }, { 800, 600 }, { 0, 600 } };

// A convex polygon: `count` points on an ellipse around (400, 300) by increasing angle, or the
// other way round when `reversed`.
VPolygon ellipse(std::size_t count, bool reversed = false, double phase = 0.3)
{
    VPolygon polygon;
    for (std::size_t k = 0; k < count; ++k) {
        // Evenly spaced angles. Semi-axes 350 and 250 around (400, 300) keep every vertex inside
        // the 800 × 600 rectangle with 50 to spare.
        const double angle = phase + 2 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(count);
        polygon.push_back({ 400 + 350 * std::cos(angle), 300 + 250 * std::sin(angle) });
    }
    // Reversing flips the winding, so callers get clip polygons oriented both ways.
    if (reversed)
        std::reverse(polygon.begin(), polygon.end());
    return polygon;
}

double signedArea(const VPolygon& polygon)
{
    // Shoelace sum: positive for kLayoutRect (480000), negative for the triangle (0, 0), (0, 30),
    // (60, 0), which gives −900.
    double sum = 0;
    for (std::size_t k = 0; k < polygon.size(); ++k) {
        const VPoint& a = polygon[k];
        const VPoint& b = polygon[(k + 1) % polygon.size()];
        sum += a.x * b.y - b.x * a.y;
    }
    return sum / 2;
}

double cross(VPoint o, VPoint a, VPoint b)
{
    // Cross product of o→a and o→b: zero when the three points are collinear, and its sign tells
    // on which side of o→a the point b lies.
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// How far the farthest vertex of `inner` lies outside the convex polygon `outer` (≤ 0: inside).
double distanceOutside(const VPolygon& inner, const VPolygon& outer)
{
    // Multiplying by the orientation gives "outside" the same sign for both windings.
    const double orientation = signedArea(outer) > 0 ? 1 : -1;
    double worst = -std::numeric_limits<double>::infinity();
    for (const VPoint& v : inner) {
        double outside = -std::numeric_limits<double>::infinity();
        for (std::size_t k = 0; k < outer.size(); ++k) {
            const VPoint& a = outer[k];
            const VPoint& b = outer[(k + 1) % outer.size()];
            const double length = std::hypot(b.x - a.x, b.y - a.y);
            if (length > 0)
                outside = std::max(outside, -orientation * cross(a, b, v) / length);
        }
        worst = std::max(worst, outside);
    }
    // An empty inner polygon gives −infinity, which passes any ≤ check.
    return worst;
}

// Convex up to rounding: no turn against the polygon's orientation.
bool isConvex(const VPolygon& polygon)
{
    const double orientation = signedArea(polygon) > 0 ? 1 : -1;
    const std::size_t m = polygon.size();
    for (std::size_t k = 0; k < m; ++k) {
        const VPoint& a = polygon[k];
        const VPoint& b = polygon[(k + 1) % m];
        const VPoint& c = polygon[(k + 2) % m];
        // The tolerance grows with the product of the two edge lengths, as the cross product does;
        // the small absolute term lets repeated or collinear vertices through.
        const double scale = std::hypot(b.x - a.x, b.y - a.y) * std::hypot(c.x - b.x, c.y - b.y);
        if (orientation * cross(a, b, c) < -1e-9 * scale - 1e-12)
            return false;
    }
    return true;
}

double totalArea(const std::vector<VPolygon>& cells)
{
    double sum = 0;
    for (const VPolygon& cell : cells)
        sum += VoronoiLayout::area(cell);
    return sum;
}

// Cells of fewer than 3 vertices are vanished items and count only through their zero area. Every
// other cell must be convex and inside polygon to 1e-6, and the areas must add up to the polygon's
// to 1e-9 relative.
void expectTiling(const std::vector<VPolygon>& cells, const VPolygon& polygon)
{
    for (std::size_t i = 0; i < cells.size(); ++i) {
        SCOPED_TRACE("cell " + std::to_string(i));
        if (cells[i].size() < 3)
            continue;
        EXPECT_TRUE(isConvex(cells[i]));
        EXPECT_LE(distanceOutside(cells[i], polygon), 1e-6);
    }
    EXPECT_NEAR(totalArea(cells), VoronoiLayout::area(polygon), 1e-9 * VoronoiLayout::area(polygon));
}

std::vector<double> heavyTailed(std::mt19937_64& random, std::size_t n)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> weights(n);
    for (double& weight : weights)
        weight = std::floor(1000.0 / std::pow(1.0 - unit(random) * 0.999, 1.0 / 1.2));
    std::sort(weights.begin(), weights.end(), std::greater<>());
    return weights;
}

TEST(VoronoiGeometryTest, AreaAndCentroid)
{
    // Polygons without area fall back to the mean of their vertices, e.g. (0 + 10 + 50) / 3 = 20
    // in the collinear case; an empty polygon gives the origin.
    struct Case {
        const char* name;
        VPolygon polygon;
        double area;
        VPoint centroid;
    } const cases[] = {
        { "rectangle", kLayoutRect, 480000, { 400, 300 } },
        { "clockwise triangle", { { 0, 0 }, { 0, 30 }, { 60, 0 } }, 900, { 20, 10 } },
        { "collinear: vertex mean", { { 0, 0 }, { 10, 0 }, { 50, 0 } }, 0, { 20, 0 } },
        { "two points: vertex mean", { { 1, 2 }, { 3, 6 } }, 0, { 2, 4 } },
        { "one point", { { 7, -3 } }, 0, { 7, -3 } },
        { "empty", {}, 0, { 0, 0 } },
        // Twice the area is 1e-10, under the 1e-9 floor of the centroid.
        { "sliver: vertex mean", { { 0, 0 }, { 1e-5, 0 }, { 0, 1e-5 } }, 5e-11, { 1e-5 / 3, 1e-5 / 3 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The area is unsigned: the clockwise triangle, whose shoelace sum is −900, must give 900.
        EXPECT_DOUBLE_EQ(VoronoiLayout::area(c.polygon), c.area);
        const VPoint centroid = VoronoiLayout::centroid(c.polygon);
        EXPECT_NEAR(centroid.x, c.centroid.x, 1e-12);
        EXPECT_NEAR(centroid.y, c.centroid.y, 1e-12);
    }
}

TEST(VoronoiGeometryTest, ShrinkFactor)
{
    // The factor is 1 − 7/√area, floored at 0.8: for 1e12 the root is 1e6, and 1 − 7e-6 gives
    // 0.999993.
    struct Case {
        double area;
        double factor;
    } const cases[] = {
        { 6000, 0.909630 }, // 1 − 7 / √6000
        { 1e12, 0.999993 },
        { 400, 0.8 }, // 1 − 7 / 20 = 0.65, raised to the floor
        { 0, 0.8 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.area);
        // A square of that area around (100, 50): every vertex moves towards the centre by the factor.
        const double half = std::sqrt(std::max(c.area, 1.0)) / 2;
        const VPolygon square { { 100 - half, 50 - half }, { 100 + half, 50 - half }, { 100 + half, 50 + half },
            { 100 - half, 50 + half } };
        const VPolygon shrunk = VoronoiLayout::shrink(square, c.area);
        ASSERT_EQ(shrunk.size(), 4u);
        for (std::size_t k = 0; k < 4; ++k) {
            // Each vertex's offset from the centre (100, 50) after shrinking, divided by its
            // offset before; the same factor on both axes means a uniform scaling about the
            // centre.
            EXPECT_NEAR((shrunk[k].x - 100) / (square[k].x - 100), c.factor, 1e-6);
            EXPECT_NEAR((shrunk[k].y - 50) / (square[k].y - 50), c.factor, 1e-6);
        }
    }
}

TEST(VoronoiGeometryTest, EvenOddContainment)
{
    // A concave "U": the notch between the arms is outside.
    const VPolygon u { { 0, 0 }, { 30, 0 }, { 30, 30 }, { 20, 30 }, { 20, 10 }, { 10, 10 }, { 10, 30 }, { 0, 30 } };
    struct Case {
        const char* name;
        VPolygon polygon;
        VPoint point;
        bool inside;
    } const cases[] = {
        { "inside", kLayoutRect, { 400, 300 }, true },
        { "outside", kLayoutRect, { 801, 300 }, false },
        { "left arm of U", u, { 5, 20 }, true },
        { "notch of U", u, { 15, 20 }, false },
        { "base of U", u, { 15, 5 }, true },
        { "empty polygon", {}, { 0, 0 }, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Even-odd rule: the point in the U's notch lies between the arms and counts as outside,
        // though it lies within the bounding box.
        EXPECT_EQ(VoronoiLayout::contains(c.polygon, c.point), c.inside);
    }
}

TEST(VoronoiPowerCellsTest, BisectorMovesTowardsTheLighterSite)
{
    const std::vector<VPoint> sites { { 200, 300 }, { 600, 300 } };
    struct Case {
        const char* name;
        std::vector<double> weights;
        double boundary; // x of the vertical edge between the cells
    } const cases[] = {
        { "equal weights: perpendicular bisector", { 0, 0 }, 400 },
        // 2 (600 − 200) x = 600² − 200² + 80000 → x = 500.
        { "heavier first site", { 80000, 0 }, 500 },
        { "heavier second site", { 0, 80000 }, 300 },
    };
    // For the heavier second site, 800x = 320000 − 80000 gives x = 300: the heavier site's cell
    // grows towards the lighter one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto cells = VoronoiLayout::powerCells(sites, c.weights, kLayoutRect);
        ASSERT_EQ(cells.size(), 2u);
        // cells[0] belongs to the site at x 200, so its area is the boundary times the height 600,
        // e.g. 500 × 600 = 300000.
        EXPECT_DOUBLE_EQ(VoronoiLayout::area(cells[0]), c.boundary * 600);
        EXPECT_DOUBLE_EQ(VoronoiLayout::area(cells[1]), (800 - c.boundary) * 600);
        // No vertex of the left cell may cross the boundary.
        for (const VPoint& v : cells[0])
            EXPECT_LE(v.x, c.boundary);
    }
}

TEST(VoronoiPowerCellsTest, DegenerateCellsAndClips)
{
    // A weight difference beyond the squared distance leaves the lighter site nothing.
    const auto swallowed = VoronoiLayout::powerCells({ { 200, 300 }, { 600, 300 } }, { 0, 2e6 }, kLayoutRect);
    // Here 800x = 320000 − 2e6 puts the boundary at x = −2100, left of the rectangle, so the first
    // cell has fewer than 3 vertices.
    EXPECT_LT(swallowed[0].size(), 3u);
    EXPECT_EQ(swallowed[1], kLayoutRect) << "the half-plane holds the whole rectangle";

    // A clip polygon of fewer than 3 vertices clips to nothing for every site…
    const VPolygon segment { { 0, 0 }, { 800, 600 } };
    for (const auto& cell : VoronoiLayout::powerCells({ { 100, 100 }, { 500, 500 } }, { 0, 0 }, segment))
        EXPECT_TRUE(cell.empty());
    // … but a single site is never clipped.
    EXPECT_EQ(VoronoiLayout::powerCells({ { 100, 100 } }, { 0 }, segment).front(), segment);

    // Coincident sites of equal weight do not cut each other.
    const auto twins = VoronoiLayout::powerCells({ { 300, 300 }, { 300, 300 } }, { 5, 5 }, kLayoutRect);
    EXPECT_EQ(twins[0], kLayoutRect);
    EXPECT_EQ(twins[1], kLayoutRect);

    EXPECT_EQ(VoronoiLayout::powerCells({ { 1, 1 }, { 2, 2 } }, { 0 }, kLayoutRect), std::vector<VPolygon>(2))
        << "one weight per site or nothing";
}

// The shortcuts of powerCells (no-cut test, reused buffers) must not change a single bit.
TEST(VoronoiPowerCellsTest, MatchesTheStraightforwardComputation)
{
    // Four clips: the rectangle, a 7-gon, a 40-gon wound the other way, and a right triangle.
    const VPolygon clips[] = { kLayoutRect, ellipse(7), ellipse(40, true), { { 0, 0 }, { 800, 0 }, { 0, 600 } } };
    for (std::size_t n = 2; n <= 200; ++n) {
        SCOPED_TRACE("n = " + std::to_string(n));
        // Seeded by n, so each size draws the same sites on every run.
        std::mt19937_64 random(n);
        // Sites range 50 beyond the rectangle on each side, so some fall outside the clip.
        std::uniform_real_distribution<double> x(-50, 850), y(-50, 650), unit(-1, 1);
        const VPolygon& clip = clips[n % std::size(clips)];
        std::vector<VPoint> sites(n);
        for (VPoint& site : sites)
            site = { x(random), y(random) };
        // Weights from none over the scale of the squared site spacing to several times it, so
        // that some cells vanish.
        const double spacing = 480000.0 / static_cast<double>(n);
        // n % 4 picks a scale of 0, 1.5, 3 or 4.5 times the area per site, and the weights are
        // uniform in ±scale.
        const double scale = spacing * static_cast<double>(n % 4) * 1.5;
        std::vector<double> weights(n);
        for (double& weight : weights)
            weight = scale * unit(random);
        if (n % 5 == 0) {
            // Coincident sites: the heavier one takes their common cell.
            sites[1] = sites[0];
            weights[1] = weights[0] + 1;
        }

        const auto fast = VoronoiLayout::powerCells(sites, weights, clip);
        const auto reference = VoronoiLayout::detail::powerCellsReference(sites, weights, clip);
        // Exact equality of every vertex coordinate, so the shortcuts must leave the arithmetic of
        // each clip unchanged.
        ASSERT_EQ(fast, reference);
        expectTiling(fast, clip);
    }
}

// Bit for bit, so that NaN compares equal to itself.
bool sameBits(const std::vector<VPolygon>& a, const std::vector<VPolygon>& b)
{
    // memcmp treats identical NaNs as equal and tells −0.0 from +0.0, both unlike ==.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Empty polygons are matched on size alone, so memcmp never gets the data pointer of an
        // empty vector.
        if (a[i].size() != b[i].size()
            || (!a[i].empty() && std::memcmp(a[i].data(), b[i].data(), a[i].size() * sizeof(VPoint)) != 0))
            return false;
    }
    return true;
}

// NaN, infinities and overflowing magnitudes must not let the fast path skip a clip that the
// plain computation makes.
TEST(VoronoiPowerCellsTest, MatchesTheStraightforwardComputationOnHostileInput)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The last site lies far outside: its half-plane keeps every other cell whole, the case
    // where the fast path skips clips.
    const std::vector<VPoint> sites { { 100, 100 }, { 500, 300 }, { 300, 450 }, { 5000, 300 } };
    struct Case {
        const char* name;
        std::vector<VPoint> sites;
        std::vector<double> weights;
        VPolygon clip;
    } const cases[] = {
        { "NaN weight", sites, { 0, 0, 0, nan }, kLayoutRect },
        { "infinite weight", sites, { 0, 0, 0, inf }, kLayoutRect },
        { "-infinite weight", sites, { 0, 0, 0, -inf }, kLayoutRect },
        { "NaN site", { { 100, 100 }, { 500, 300 }, { 300, 450 }, { 5000, nan } }, { 0, 0, 0, 0 }, kLayoutRect },
        { "site far out", { { 100, 100 }, { 500, 300 }, { 300, 450 }, { 1e200, 300 } }, { 0, 0, 0, 0 }, kLayoutRect },
        { "huge clip vertex", sites, { 0, 0, 0, 0 }, { { 0, 0 }, { 1e300, 0 }, { 800, 600 }, { 0, 600 } } },
        { "infinite clip vertex", sites, { 0, 0, 0, 0 }, { { 0, 0 }, { 800, 0 }, { 800, inf }, { 0, 600 } } },
        { "NaN clip vertex", sites, { 0, 0, 0, 0 }, { { 0, 0 }, { 800, 0 }, { nan, 600 }, { 0, 600 } } },
        { "NaN clip vertex, two sites", { { 400, 300 }, { 5000, 300 } }, { 0, 0 },
            { { 0, 0 }, { 800, 0 }, { 800, nan }, { 0, 600 } } },
        // Crossing points on the long edges overflow.
        { "overflowing clip", sites, { 0, 0, 0, 0 }, { { -1e308, 0 }, { 1e308, 0 }, { 1e308, 600 }, { -1e308, 600 } } },
        { "tiny magnitudes", { { 1e-300, 0 }, { 0, 1e-300 }, { 2e-300, 2e-300 } }, { 0, 1e-310, 0 },
            { { 0, 0 }, { 4e-300, 0 }, { 4e-300, 4e-300 }, { 0, 4e-300 } } },
    };
    // The last case squares coordinates near 1e-300, which underflow to zero, and uses the
    // subnormal weight 1e-310. The other cases bring NaN, infinities or sums that overflow into
    // the half-plane tests.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // No tiling check here: only agreement with the reference is asserted.
        EXPECT_TRUE(sameBits(VoronoiLayout::powerCells(c.sites, c.weights, c.clip),
            VoronoiLayout::detail::powerCellsReference(c.sites, c.weights, c.clip)));
    }
}

// Regular grids put four cells around every corner: vertices that lie on later half-planes up to
// rounding, where a no-cut test that is only approximately right would keep a vertex that the
// clip drops.
TEST(VoronoiPowerCellsTest, MatchesTheStraightforwardComputationOnGrids)
{
    // Three row counts per column count, for grids from 2 × 1 up to 14 × 17 sites.
    for (std::size_t columns = 2; columns <= 14; ++columns) {
        for (const std::size_t rows : { columns - 1, columns, columns + 3 }) {
            SCOPED_TRACE(std::to_string(columns) + " × " + std::to_string(rows));
            std::vector<VPoint> sites;
            const double width = 800.0 / static_cast<double>(columns), height = 600.0 / static_cast<double>(rows);
            for (std::size_t r = 0; r < rows; ++r) {
                for (std::size_t c = 0; c < columns; ++c)
                    sites.push_back(
                        { (static_cast<double>(c) + 0.5) * width, (static_cast<double>(r) + 0.5) * height });
            }
            // Equal weights cancel in every bisector, so the cells stay the same, but the rounding
            // of each half-plane test changes.
            for (const double weight : { 0.0, 0.1, 1e3 }) {
                const std::vector<double> weights(sites.size(), weight);
                for (const VPolygon& clip : { kLayoutRect, ellipse(12) }) {
                    const auto fast = VoronoiLayout::powerCells(sites, weights, clip);
                    ASSERT_EQ(fast, VoronoiLayout::detail::powerCellsReference(sites, weights, clip));
                    expectTiling(fast, clip);
                }
            }
        }
    }
}

TEST(VoronoiPartitionTest, EdgeCases)
{
    const VPolygon tiny { { 0, 0 }, { 1e-3, 0 }, { 1e-3, 1e-4 }, { 0, 1e-4 } }; // area 1e-7
    // Three collinear points, with no area.
    const VPolygon flat { { 0, 0 }, { 100, 0 }, { 200, 0 } };
    struct Case {
        const char* name;
        std::vector<double> weights;
        VPolygon polygon;
        std::vector<VPolygon> expected;
    } const cases[] = {
        { "no weights", {}, kLayoutRect, {} },
        { "one weight: the whole polygon", { 5 }, kLayoutRect, { kLayoutRect } },
        { "one weight, degenerate polygon", { 5 }, flat, { flat } },
        { "polygon of area 1e-7", { 1, 2 }, tiny, { {}, {} } },
        { "collinear polygon", { 1, 2, 3 }, flat, { {}, {}, {} } },
        { "weights summing to 0", { 0, 0 }, kLayoutRect, { {}, {} } },
    };
    // A single weight gets the polygon back unchanged, even a flat one. With two or more weights,
    // a polygon of area 1e-7 or 0, or weights summing to 0, gives one empty polygon per weight;
    // none of these cases iterates.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VoronoiLayout::PartitionStats stats;
        EXPECT_EQ(VoronoiLayout::partition(c.weights, c.polygon, 1, &stats), c.expected);
        EXPECT_EQ(stats.iterations, 0);
    }
}

// Equal weights that squarify splits into equal rectangles start within 3 %: the zero-weight
// power diagram of the start sites comes back untouched.
TEST(VoronoiPartitionTest, StartThatAlreadyMatchesIsReturnedWithoutIterating)
{
    const std::vector<double> cases[] = { { 1, 1 }, { 7, 7, 7, 7 } };
    for (const auto& weights : cases) {
        SCOPED_TRACE(weights.size());
        // Three seeds, each with its own jitter; each must already start inside the error bound.
        for (const std::uint64_t seed : { 0ULL, 1ULL, 0xdeadbeefULL }) {
            VoronoiLayout::PartitionStats stats;
            const auto cells = VoronoiLayout::partition(weights, kLayoutRect, seed, &stats);
            EXPECT_EQ(stats.iterations, 0);
            EXPECT_TRUE(stats.converged);
            EXPECT_LT(stats.error, 0.03);
            const std::vector<double> zeros(weights.size(), 0.0);
            // The cells returned are exactly the zero-weight power diagram of the start sites, so
            // no weight was adjusted.
            EXPECT_EQ(cells,
                VoronoiLayout::powerCells(VoronoiLayout::initialSites(weights, kLayoutRect, seed), zeros, kLayoutRect));
        }
    }
}

TEST(VoronoiPartitionTest, StartSitesAreJitteredSquarifyCentres)
{
    const std::vector<double> weights { 6, 6, 4, 3, 2, 2, 1 };
    const auto sites = VoronoiLayout::initialSites(weights, kLayoutRect, 99);
    // Squarify over the 800 × 600 rectangle gives the rectangles whose centres the sites start
    // from.
    const auto rects = TreemapLayout::squarify(weights, { 0, 0, 800, 600 });
    ASSERT_EQ(sites.size(), weights.size());
    const double jitter = 0.005 * std::sqrt(480000.0); // half of 1 % of √area
    double moved = 0;
    for (std::size_t i = 0; i < sites.size(); ++i) {
        const double dx = sites[i].x - (rects[i].x + rects[i].width / 2);
        const double dy = sites[i].y - (rects[i].y + rects[i].height / 2);
        // √480000 ≈ 692.8, so each coordinate may move by at most about 3.46.
        EXPECT_LE(std::abs(dx), jitter);
        EXPECT_LE(std::abs(dy), jitter);
        moved += std::abs(dx) + std::abs(dy);
    }
    // Some site must actually have moved, so the jitter is in effect.
    EXPECT_GT(moved, 0);

    EXPECT_EQ(VoronoiLayout::initialSites(weights, kLayoutRect, 0),
        VoronoiLayout::initialSites(weights, kLayoutRect, 0x9e3779b97f4a7c15ULL))
        << "seed 0 starts the generator at the golden-ratio constant";
    // Different seeds must give different start sites.
    EXPECT_NE(
        VoronoiLayout::initialSites(weights, kLayoutRect, 1), VoronoiLayout::initialSites(weights, kLayoutRect, 2));
}

// In a triangle, squarify centres in the empty half of the bounding box are pulled just across
// the boundary towards the centroid, not all the way.
TEST(VoronoiPartitionTest, StartSitesOutsideArePulledJustInside)
{
    const VPolygon triangle { { 0, 0 }, { 800, 0 }, { 0, 600 } };
    const std::vector<double> weights { 1, 1, 1, 1, 1, 1, 1, 1, 1 };
    const auto sites = VoronoiLayout::initialSites(weights, triangle, 5);
    const auto rects = TreemapLayout::squarify(weights, { 0, 0, 800, 600 });
    // √240000 ≈ 489.9, so the jitter bound is about 2.45, and a pulled site must lie within about
    // 4.9 of the hypotenuse.
    const double jitter = 0.005 * std::sqrt(240000.0);
    int pulled = 0;
    for (std::size_t i = 0; i < sites.size(); ++i) {
        const VPoint centre { rects[i].x + rects[i].width / 2, rects[i].y + rects[i].height / 2 };
        // Only centres that squarify puts outside the triangle are checked.
        if (VoronoiLayout::contains(triangle, centre))
            continue;
        ++pulled;
        // The hypotenuse 3x + 4y = 2400, distance = |3x + 4y − 2400| / 5.
        EXPECT_LE(std::abs(3 * sites[i].x + 4 * sites[i].y - 2400) / 5, 2 * jitter) << i;
    }
    // Of nine equal rectangles over 800 × 600, at least two centres must fall beyond the
    // hypotenuse, so the pull is exercised.
    EXPECT_GE(pulled, 2);
}

TEST(VoronoiPartitionTest, ConvergesToTheTargets)
{
    // One generator feeds all the weight draws in turn, so each polygon and n get different but
    // fixed weights; the partition seed is 17 + n.
    std::mt19937_64 random(3);
    const VPolygon polygons[] = { kLayoutRect, ellipse(6), ellipse(11, true) };
    for (const VPolygon& polygon : polygons) {
        for (const std::size_t n : { 2, 5, 12, 30 }) {
            SCOPED_TRACE("n = " + std::to_string(n) + ", polygon of " + std::to_string(polygon.size()));
            const std::vector<double> weights = heavyTailed(random, n);
            VoronoiLayout::PartitionStats stats;
            const auto cells = VoronoiLayout::partition(weights, polygon, 17 + n, &stats);
            ASSERT_EQ(cells.size(), n);
            expectTiling(cells, polygon);
            EXPECT_TRUE(stats.converged);
            EXPECT_LT(stats.error, VoronoiLayout::kConvergence);
            // The reported error must equal the worst relative error recomputed from the cells
            // returned, bit for bit.
            EXPECT_EQ(stats.error, VoronoiLayout::worstRelativeError(cells, weights, polygon));
        }
    }
}

// The fast partition (precomputed distances, fast power cells) against the plain one.
TEST(VoronoiPartitionTest, MatchesTheStraightforwardComputation)
{
    std::mt19937_64 random(11);
    // The third polygon is a reversed pentagon passed through shrink with area 1e5, so the fast
    // path also meets a polygon produced by shrink, as nested levels in cells are.
    const VPolygon polygons[] = { kLayoutRect, ellipse(9), VoronoiLayout::shrink(ellipse(5, true), 1e5) };
    for (const std::size_t n : { 2, 3, 5, 8, 13, 21, 34, 55 }) {
        const VPolygon& polygon = polygons[n % std::size(polygons)];
        SCOPED_TRACE("n = " + std::to_string(n));
        const std::vector<double> weights = heavyTailed(random, n);
        VoronoiLayout::PartitionStats fastStats, referenceStats;
        const auto fast = VoronoiLayout::partition(weights, polygon, n, &fastStats);
        const auto reference = VoronoiLayout::detail::partitionReference(weights, polygon, n, &referenceStats);
        // Cells, iteration count and final error must all match exactly, so the precomputed
        // distances change no step of the iteration.
        EXPECT_EQ(fast, reference);
        EXPECT_EQ(fastStats.iterations, referenceStats.iterations);
        EXPECT_EQ(fastStats.error, referenceStats.error);
    }
}

// --- cells() ---

std::string describe(const VoronoiCell& cell)
{
    // Path and depth, used to label failures by cell.
    return cell.node->path() + " depth " + std::to_string(cell.depth);
}

// Nodes are compared by path, not by pointer, so two builds of the same tree can be compared;
// every other field must be exactly equal.
void expectSameCells(const std::vector<VoronoiCell>& a, const std::vector<VoronoiCell>& b)
{
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(describe(a[i]));
        EXPECT_EQ(a[i].node->path(), b[i].node->path());
        EXPECT_EQ(a[i].poly, b[i].poly);
        EXPECT_EQ(a[i].centroid, b[i].centroid);
        EXPECT_EQ(a[i].area, b[i].area);
        EXPECT_EQ(a[i].depth, b[i].depth);
        EXPECT_EQ(a[i].colorIndex, b[i].colorIndex);
        EXPECT_EQ(a[i].hueShift, b[i].hueShift);
        EXPECT_EQ(a[i].nested, b[i].nested);
    }
}

// Throws instead of returning a default, so a missing cell ends the test with an error rather than
// handing back a reference to nothing.
const VoronoiCell& cellOf(const std::vector<VoronoiCell>& cells, const NodePtr& node)
{
    const auto it = std::find_if(cells.begin(), cells.end(), [&](const VoronoiCell& c) { return c.node == node; });
    if (it == cells.end())
        throw std::runtime_error("no cell for " + node->path());
    return *it;
}

TEST(VoronoiCellsTest, OneDrawableItemTakesTheWholeRectangle)
{
    const auto root = makeRoot();
    const auto file = addFile(root, "only", 10);
    // A zero-sized file gets no cell, leaving a single drawable item.
    addFile(root, "empty", 0);
    const auto cells = VoronoiLayout::cells(*root);
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_EQ(cells[0].node, file);
    EXPECT_EQ(cells[0].poly, kLayoutRect);
    // The whole rectangle: area 800 × 600 and centroid at its centre.
    EXPECT_EQ(cells[0].area, 480000);
    EXPECT_EQ(cells[0].centroid, (VPoint { 400, 300 }));
    EXPECT_EQ(cells[0].depth, 1);
    EXPECT_EQ(cells[0].colorIndex, 0);
    EXPECT_FALSE(cells[0].nested);

    EXPECT_TRUE(VoronoiLayout::cells(*makeRoot()).empty()) << "an empty folder has nothing to draw";
}

TEST(VoronoiCellsTest, NestingRules)
{
    // A chain of single folders: each takes its parent's whole shrunk cell; depth 3 stops.
    const auto root = makeRoot();
    const auto a = addFolder(root, "a");
    const auto b = addFolder(a, "b");
    const auto c = addFolder(b, "c");
    addFile(c, "x", 6000);
    addFile(c, "y", 4000);
    // 1 % and 2 % of the rectangle (4800 and 9600 units²): only the larger is subdivided.
    const auto small = addFolder(root, "small");
    addFile(small, "s1", 600);
    addFile(small, "s2", 400);
    const auto large = addFolder(root, "large");
    addFile(large, "l1", 1200);
    addFile(large, "l2", 800);
    // A large folder without children (its size set by hand) is a plain cell.
    auto hollow = core::FileNode::create("/root/hollow", true, root);
    hollow->setSizes(30000, 30000);
    root->children().push_back(hollow);
    root->setSizes(root->onDisk() + 30000, root->logical() + 30000);
    // The root comes to 100 000.
    addFile(a, "filler", 100000 - 30000 - 1000 - 2000 - 10000);
    test::sortTree(root);

    const auto cells = VoronoiLayout::cells(*root);
    struct Expect {
        NodePtr node;
        int depth;
        bool nested;
    } const expected[] = {
        { a, 1, true },
        { b, 2, true },
        { c, 3, false },
        { small, 1, false },
        { large, 1, true },
        { hollow, 1, false },
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.node->path());
        const VoronoiCell& cell = cellOf(cells, e.node);
        EXPECT_EQ(cell.depth, e.depth);
        EXPECT_EQ(cell.nested, e.nested);
    }
    // small's cell is at or under kNestMinArea, which keeps it flat.
    EXPECT_LE(cellOf(cells, small).area, VoronoiLayout::kNestMinArea);
    // c is over the area limit, so only its depth of 3 keeps it flat.
    EXPECT_GT(cellOf(cells, c).area, VoronoiLayout::kNestMinArea);
    for (const VoronoiCell& cell : cells) {
        EXPECT_LE(cell.depth, 3) << describe(cell);
        // No cell may have small as its parent.
        EXPECT_NE(cell.node->parent(), small) << "no cells inside a flat folder";
    }
}

TEST(VoronoiCellsTest, ColourIdentity)
{
    // root 1000 + free 450: a 600 (a1 400: f300, f100; f200), b 300, c 100.
    const auto root = makeRoot();
    const auto a = addFolder(root, "a");
    const auto a1 = addFolder(a, "a1");
    const auto f300 = addFile(a1, "f300", 300);
    const auto f100 = addFile(a1, "f100", 100);
    const auto f200 = addFile(a, "f200", 200);
    const auto b = addFile(root, "b", 300);
    const auto c = addFile(root, "c", 100);
    addFreeSpace(root, 450);
    test::sortTree(root);

    const auto cells = VoronoiLayout::cells(*root);
    // The depth-1 extents span a's share of the root (600 / 1000, without the free space): k = 0.45.
    const double k = 0.15 + 0.5 * 0.6;
    // Extents are fractions of the top-level ancestor a. a1 covers 400 of a's 600, extent [0, 2/3]
    // with midpoint 1/3, so its shift is 0.45 · (1/3 − 0.5) = −0.075. f300 covers 300 of a1's 400,
    // which is [0, 0.5] of a.
    struct Expect {
        NodePtr node;
        int depth;
        int colorIndex;
        double hueShift;
    } const expected[] = {
        { a, 1, 0, 0 },
        { root->freeNode(), 1, kFreeSpaceColor, 0 },
        { b, 1, 1, 0 }, // the free space takes no palette slot
        { c, 1, 2, 0 },
        { a1, 2, 0, k * ((0 + 400.0 / 600) / 2 - 0.5) },
        { f200, 2, 0, k * ((400.0 / 600 + 1) / 2 - 0.5) },
        // Inside a1's extent [0, 2/3].
        { f300, 3, 0, k * ((0 + 2.0 / 3 * 0.75) / 2 - 0.5) },
        { f100, 3, 0, k * ((2.0 / 3 * 0.75 + 2.0 / 3) / 2 - 0.5) },
    };
    ASSERT_EQ(cells.size(), std::size(expected));
    for (const auto& e : expected) {
        SCOPED_TRACE(e.node->path() + " " + std::to_string(e.depth));
        const VoronoiCell& cell = cellOf(cells, e.node);
        EXPECT_EQ(cell.depth, e.depth);
        EXPECT_EQ(cell.colorIndex, e.colorIndex);
        EXPECT_NEAR(cell.hueShift, e.hueShift, 1e-12);
    }

    // The colour table is keyed by node id with one entry per distinct node; here every cell has a
    // node of its own.
    const LayoutColorTable table = VoronoiLayout::colorTable(cells);
    EXPECT_EQ(table.size(), cells.size());
    // An entry holds the colour index, depth and hue shift: f100 is palette slot 0 at depth 3.
    EXPECT_EQ(table.at(f100->id()), (LayoutColorInfo { 0, 3, cellOf(cells, f100).hueShift }));
    EXPECT_EQ(table.at(root->freeNode()->id()).index, kFreeSpaceColor);
}

TEST(VoronoiCellsTest, SmallObjectsBucket)
{
    // root 2000: d 1000 (600, 397, and 2 + 1 below the threshold of 10), e 1000.
    const auto root = makeRoot();
    const auto d = addFolder(root, "d");
    addFile(d, "six", 600);
    addFile(d, "three", 397);
    addFile(d, "two", 2);
    addFile(d, "one", 1);
    addFile(root, "e", 1000);
    test::sortTree(root);

    const auto cells = VoronoiLayout::cells(*root);
    ASSERT_TRUE(d->smallBucket());
    const VoronoiCell& bucket = cellOf(cells, d->smallBucket());
    EXPECT_EQ(bucket.colorIndex, kSmallObjectsColor);
    // The bucket sits one level below d and is drawn flat.
    EXPECT_EQ(bucket.depth, 2);
    EXPECT_FALSE(bucket.nested);
    // Extent [997/1000, 1] of d, d's share 1/2: k = 0.4.
    EXPECT_NEAR(bucket.hueShift, 0.4 * ((0.997 + 1) / 2 - 0.5), 1e-12);
}

TEST(VoronoiCellsTest, SameFolderSameMosaic)
{
    // Six folders of five files each, sizes 1000 (i + 1) + 100 j, e.g. d2/f3 holds 3300.
    auto build = [](const std::string& rootPath) {
        const auto root = makeRoot(rootPath);
        for (int i = 0; i < 6; ++i) {
            const auto folder = addFolder(root, "d" + std::to_string(i));
            for (int j = 0; j < 5; ++j)
                addFile(folder, "f" + std::to_string(j), 1000 * (i + 1) + 100 * j);
        }
        test::sortTree(root);
        return root;
    };
    const auto first = build("/data");
    const auto cells = VoronoiLayout::cells(*first);
    // Laying out the same tree twice must match field for field.
    expectSameCells(cells, VoronoiLayout::cells(*first));
    {
        SCOPED_TRACE("new node ids, same paths");
        // A fresh tree at the same path has new node ids but must give the same cells, so nothing
        // depends on the ids.
        expectSameCells(cells, VoronoiLayout::cells(*build("/data")));
    }

    // The seed comes from the path: another folder with the same contents looks different.
    const auto elsewhere = VoronoiLayout::cells(*build("/other"));
    ASSERT_EQ(elsewhere.size(), cells.size());
    EXPECT_NE(elsewhere[0].poly, cells[0].poly);
}

// Invariants over random trees: pre-order, nesting rules, convex cells inside their parent's
// shrunk cell, areas adding up, the cells being exactly the partitions of each level.
TEST(VoronoiCellsTest, InvariantsOnRandomTrees)
{
    int levels = 0, converged = 0;
    double worstConverged = 0, worstOverall = 0;
    for (std::uint64_t seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const auto root = test::randomTree(seed, 4, 18);
        const auto cells = VoronoiLayout::cells(*root);
        ASSERT_FALSE(cells.empty());
        // The threshold passed to LayoutSupport::items below when each level's item list is
        // rebuilt.
        const std::int64_t threshold = LayoutSupport::threshold(root->size());

        // Pre-order: the parent of a cell at depth d is the last cell before it at depth d − 1.
        std::vector<std::size_t> last(4, 0);
        std::vector<std::vector<std::size_t>> children(cells.size() + 1); // index cells.size(): the root
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const VoronoiCell& cell = cells[i];
            SCOPED_TRACE(describe(cell));
            ASSERT_GE(cell.depth, 1);
            ASSERT_LE(cell.depth, VoronoiLayout::kMaxDepth);
            EXPECT_GE(cell.poly.size(), 3u);
            EXPECT_TRUE(isConvex(cell.poly));
            // A cell's stored area is its polygon's area.
            EXPECT_DOUBLE_EQ(cell.area, VoronoiLayout::area(cell.poly));
            if (cell.nested) {
                // Nesting needs an area over kNestMinArea and room for a deeper level.
                EXPECT_GT(cell.area, VoronoiLayout::kNestMinArea);
                EXPECT_LT(cell.depth, VoronoiLayout::kMaxDepth);
            }
            if (cell.depth == 1) {
                children.back().push_back(i);
                EXPECT_LE(distanceOutside(cell.poly, kLayoutRect), 1e-6);
            } else {
                const VoronoiCell& parent = cells[last[static_cast<std::size_t>(cell.depth - 1)]];
                ASSERT_TRUE(parent.nested);
                EXPECT_TRUE(cell.node->parent() == parent.node || parent.node->smallBucket() == cell.node);
                children[last[static_cast<std::size_t>(cell.depth - 1)]].push_back(i);
                // A child lies within its parent's shrunk polygon, the area the child's level is
                // divided over.
                EXPECT_LE(distanceOutside(cell.poly, VoronoiLayout::shrink(parent.poly, parent.area)), 1e-6);
            }
            last[static_cast<std::size_t>(cell.depth)] = i;
        }

        // Each level is exactly the partition of its items in the parent's shrunk cell.
        for (std::size_t p = 0; p <= cells.size(); ++p) {
            const bool top = p == cells.size();
            if (!top && !cells[p].nested)
                continue;
            FileNode& node = top ? *root : *cells[p].node;
            // The root level divides the layout rectangle; a nested cell's level divides its
            // polygon shrunk by its area.
            const VPolygon polygon = top ? kLayoutRect : VoronoiLayout::shrink(cells[p].poly, cells[p].area);
            // Free space is an item only at the top level.
            const auto items = LayoutSupport::items(node, threshold, top ? LayoutSupport::freeNode(*root) : nullptr);
            std::vector<double> sizes;
            for (const auto& item : items)
                sizes.push_back(static_cast<double>(item.size));
            VoronoiLayout::PartitionStats stats;
            const auto expected = VoronoiLayout::partition(sizes, polygon, LayoutSupport::hash(node.path()), &stats);
            std::vector<VPolygon> drawn;
            for (const std::size_t i : children[p])
                drawn.push_back(cells[i].poly);
            // Items whose polygon has fewer than 3 vertices get no cell, so only the others are
            // compared, in order.
            std::vector<VPolygon> withCells;
            for (const auto& polygonOfItem : expected) {
                if (polygonOfItem.size() > 2)
                    withCells.push_back(polygonOfItem);
            }
            EXPECT_EQ(drawn, withCells) << node.path();
            // The areas add up to the polygon only when every item got a cell; a single item gets
            // the polygon unchanged and is skipped.
            if (withCells.size() == items.size() && items.size() > 1) {
                double sum = 0;
                for (const std::size_t i : children[p])
                    sum += cells[i].area;
                EXPECT_NEAR(sum, VoronoiLayout::area(polygon), 1e-9 * VoronoiLayout::area(polygon)) << node.path();
            }
            // Levels with one item are not partitioned and do not count towards convergence.
            if (items.size() > 1) {
                ++levels;
                const double error = VoronoiLayout::worstRelativeError(expected, sizes, polygon);
                worstOverall = std::max(worstOverall, error);
                if (stats.converged) {
                    ++converged;
                    worstConverged = std::max(worstConverged, error);
                }
            }
        }
        // A second layout of the same tree must give identical cells.
        expectSameCells(cells, VoronoiLayout::cells(*root));
    }
    // RecordProperty adds these figures to the test's XML report.
    RecordProperty("levels", levels);
    RecordProperty("converged", converged);
    RecordProperty("worstConvergedError", std::to_string(worstConverged));
    RecordProperty("worstError", std::to_string(worstOverall));
    // Levels that converged must all be under kConvergence.
    EXPECT_LT(worstConverged, VoronoiLayout::kConvergence);
    // At least two thirds of the levels with more than one item must converge.
    EXPECT_GE(converged * 3, levels * 2) << "most levels of ordinary folders converge";
}

TEST(VoronoiViewTest, StretchedViewMapsThePointerTheSameWay)
{
    const auto root = makeRoot();
    const auto folder = addFolder(root, "f");
    addFile(folder, "x", 300);
    addFile(folder, "y", 200);
    addFile(folder, "z", 100);
    addFile(root, "a", 250);
    addFile(root, "b", 150);
    test::sortTree(root);
    const auto cells = VoronoiLayout::cells(*root);

    // A view twice as wide as high: layout x stretched by 1.5, y kept.
    const double width = 1200, height = 600;
    // Maps layout coordinates to view coordinates, scaled separately on each axis.
    auto toView = [&](VPoint p) {
        return VPoint { p.x * width / VoronoiLayout::kWidth, p.y * height / VoronoiLayout::kHeight };
    };
    for (std::size_t i = 0; i < cells.size(); ++i) {
        // A nested cell's centroid can lie inside one of its children, so only flat cells are
        // checked through their centroid.
        if (cells[i].nested)
            continue;
        SCOPED_TRACE(describe(cells[i]));
        // hit takes view coordinates and the view size, and must undo the stretch to land on the
        // cell whose centroid was mapped.
        EXPECT_EQ(VoronoiLayout::hit(cells, toView(cells[i].centroid), width, height), i);
    }

    // In the folder's rim outside its shrunk inner polygon the folder itself is hit.
    const VoronoiCell& frame = cellOf(cells, folder);
    ASSERT_TRUE(frame.nested);
    // 99.9 % of the way from the centroid to a vertex. By the rule ShrinkFactor checks, a cell of
    // at most 480000 shrinks by a factor of about 0.99 or less, so this point lies in the rim.
    const VPoint rim { frame.centroid.x + (frame.poly[0].x - frame.centroid.x) * 0.999,
        frame.centroid.y + (frame.poly[0].y - frame.centroid.y) * 0.999 };
    const auto index = VoronoiLayout::hit(cells, toView(rim), width, height);
    ASSERT_TRUE(index);
    EXPECT_EQ(cells[*index].node, folder);

    EXPECT_FALSE(VoronoiLayout::hit(cells, { -1, 10 }, width, height)) << "outside the view";
    struct Size {
        double width, height;
    } const emptyViews[] = { { 0, 600 }, { 800, 0 }, { -800, -600 } };
    // A view of zero or negative width or height has no point to hit.
    for (const auto& view : emptyViews)
        EXPECT_FALSE(VoronoiLayout::hit(cells, { 0, 0 }, view.width, view.height)) << view.width << "×" << view.height;
}

TEST(VoronoiViewTest, LabelsAndColourTable)
{
    const auto node = makeRoot("/n");
    const auto other = makeRoot("/o");
    const VoronoiCell plain { node, kLayoutRect, {}, 4500, 1, 3, 0, false };
    struct Case {
        const char* name;
        VoronoiCell cell;
        double sx, sy;
        bool label;
    } const cases[] = {
        { "exactly 4500 on screen", plain, 1, 1, false },
        { "just above", { node, kLayoutRect, {}, 4500.01, 1, 3, 0, false }, 1, 1, true },
        { "stretched 2 × 0.5 keeps the screen area", { node, kLayoutRect, {}, 4500.01, 1, 3, 0, false }, 2, 0.5, true },
        { "enlarged view", plain, 1.5, 1, true },
        { "nested", { node, kLayoutRect, {}, 1e5, 1, 3, 0, true }, 1, 1, false },
        { "free space", { node, kLayoutRect, {}, 1e5, 1, kFreeSpaceColor, 0, false }, 1, 1, false },
        { "small objects", { node, kLayoutRect, {}, 1e5, 1, kSmallObjectsColor, 0, false }, 1, 1, true },
    };
    // A label needs the on-screen area, area × sx × sy, to exceed 4500: 4500 itself does not,
    // 4500.01 × 2 × 0.5 does, and 4500 × 1.5 = 6750 does. Nested cells and free space get no label
    // whatever their size, while the small-objects bucket does.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VoronoiLayout::showsLabel(c.cell, c.sx, c.sy), c.label);
    }

    const std::vector<VoronoiCell> cells { { node, {}, {}, 0, 1, 4, 0, true }, { other, {}, {}, 0, 2, 4, 0.1, false },
        { node, {}, {}, 0, 2, 7, -0.2, false } };
    // node appears twice, at depth 1 and at depth 2, so the table holds two entries, not three.
    const LayoutColorTable table = VoronoiLayout::colorTable(cells);
    EXPECT_EQ(table.size(), 2u);
    EXPECT_EQ(table.at(node->id()), (LayoutColorInfo { 4, 1, 0 })) << "the first cell of a node wins";
    EXPECT_EQ(table.at(other->id()), (LayoutColorInfo { 4, 2, 0.1 }));
}

} // namespace
} // namespace vaskoro::diagrams
