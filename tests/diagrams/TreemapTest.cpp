/*
 * Tests TreemapLayout: squarify, which splits a rectangle into pieces whose areas follow a list of
 * values, and tiles, which turns a file tree into a pre-order list of Tile records. Each record
 * carries a rectangle, nesting and header flags, a palette slot and a hue shift, and the hit test
 * and label placement both read these records. Trees are built with the TestTrees helpers. Results
 * are checked either as rectangles rounded to 4 decimals or geometrically: containment with a
 * small edge tolerance, positive-area overlap, and area in proportion to size. The size mode is
 * global state on core::FileNode, so the one test that switches it sets logical mode back before
 * asserting.
 */
#include "diagrams/Treemap.h"

#include "TestTrees.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <ostream>
#include <random>

namespace vaskoro::diagrams
{
namespace
{

using test::addFile;
using test::addFolder;
using test::addFreeSpace;
using test::makeRoot;

// Overlap below this in width or height counts as touching, so rectangles that share an edge up to
// rounding are not reported as overlapping.
constexpr double kEpsilon = 1e-9;
// A last row in a sliver of the area is divided by the sliver's width, which carries the
// rounding error of a subtraction: its far edge may stick out by a few billionths.
constexpr double kEdgeTolerance = 1e-6;

// A rectangle rounded to 4 decimals, printable in failure messages.
struct Box {
    // Compared exactly by the defaulted operator==, so two equal Boxes mean the rectangles agree
    // to 4 decimals.
    double x, y, width, height;

    bool operator==(const Box&) const = default;
    // GoogleTest finds this through argument-dependent lookup, so EXPECT_EQ on Boxes or vectors of
    // them prints the four numbers in a failure message.
    friend void PrintTo(const Box& box, std::ostream* out)
    {
        *out << "(" << box.x << ", " << box.y << ", " << box.width << ", " << box.height << ")";
    }
};

double round4(double value)
{
    // std::round sends halves away from zero; e.g. 1.714285 becomes 17142.85, rounds to 17143 and
    // comes back as 1.7143, the form the expected tables use.
    return std::round(value * 1e4) / 1e4;
}

Box rounded(const Rect& rect)
{
    return { round4(rect.x), round4(rect.y), round4(rect.width), round4(rect.height) };
}

std::vector<Box> rounded(const std::vector<Rect>& rects)
{
    std::vector<Box> out;
    for (const Rect& rect : rects)
        out.push_back(rounded(rect));
    return out;
}

bool inside(const Rect& inner, const Rect& outer)
{
    // Lets the inner rectangle reach past each side of the outer one by kEdgeTolerance; an
    // identical rectangle counts as inside.
    return inner.x >= outer.x - kEdgeTolerance && inner.y >= outer.y - kEdgeTolerance
        && inner.x + inner.width <= outer.x + outer.width + kEdgeTolerance
        && inner.y + inner.height <= outer.y + outer.height + kEdgeTolerance;
}

bool overlap(const Rect& a, const Rect& b)
{
    // Width and height of the intersection: either is zero or negative when the rectangles only
    // touch or lie apart, so a zero-width rectangle never overlaps anything.
    const double w = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
    const double h = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
    return w > kEpsilon && h > kEpsilon;
}

// The rectangle a frame lays its children out in.
Rect content(const Tile& frame)
{
    // With a header the children start below the header strip; e.g. a 71 × 45 frame at the origin
    // with the 15-point header gives content (2, 17, 67, 26): 2 on every side plus the strip.
    const double header = frame.header ? TreemapLayout::kHeaderHeight : 0.0;
    return { frame.rect.x + 2, frame.rect.y + 2 + header, frame.rect.width - 4, frame.rect.height - 4 - header };
}

// Linear search by node pointer. On a miss it records a non-fatal failure and returns a static
// default Tile, so the caller's reference stays valid and the test goes on to its other checks.
const Tile& tileOf(const std::vector<Tile>& tiles, const NodePtr& node)
{
    for (const Tile& tile : tiles) {
        if (tile.node == node)
            return tile;
    }
    ADD_FAILURE() << "no tile for " << node->path();
    static const Tile none;
    return none;
}

// ---- squarify ----------------------------------------------------------------------------

TEST(SquarifyTest, LaysOutRowsAlongTheShorterSide)
{
    // Input values, the area to fill, and the expected rectangles in the order of the values,
    // rounded to 4 decimals.
    struct Case {
        const char* name;
        std::vector<double> values;
        Rect area;
        std::vector<Box> expected;
    } const cases[] = {
        { "the classic example", { 6, 6, 4, 3, 2, 2, 1 }, { 0, 0, 6, 4 },
            { { 0, 0, 3, 2 }, { 0, 2, 3, 2 }, { 3, 0, 1.7143, 2.3333 }, { 4.7143, 0, 1.2857, 2.3333 },
                { 3, 2.3333, 1.2, 1.6667 }, { 4.2, 2.3333, 1.2, 1.6667 }, { 5.4, 2.3333, 0.6, 1.6667 } } },
        { "scaled and moved", { 60, 60, 40, 30, 20, 20, 10 }, { 10, 20, 6, 4 },
            { { 10, 20, 3, 2 }, { 10, 22, 3, 2 }, { 13, 20, 1.7143, 2.3333 }, { 14.7143, 20, 1.2857, 2.3333 },
                { 13, 22.3333, 1.2, 1.6667 }, { 14.2, 22.3333, 1.2, 1.6667 }, { 15.4, 22.3333, 0.6, 1.6667 } } },
        // Both rows have the worst ratio 2: the second piece joins the first one's column.
        { "a tie joins the row", { 1, 1 }, { 0, 0, 1, 1 }, { { 0, 0, 1, 0.5 }, { 0, 0.5, 1, 0.5 } } },
        { "a tall area: the same, transposed", { 6, 6, 4, 3, 2, 2, 1 }, { 0, 0, 4, 6 },
            { { 0, 0, 2, 3 }, { 2, 0, 2, 3 }, { 0, 3, 2.3333, 1.7143 }, { 0, 4.7143, 2.3333, 1.2857 },
                { 2.3333, 3, 1.6667, 1.2 }, { 2.3333, 4.2, 1.6667, 1.2 }, { 2.3333, 5.4, 1.6667, 0.6 } } },
        { "one value fills the area", { 5 }, { 3, 4, 7, 2 }, { { 3, 4, 7, 2 } } },
        // A zero-area row has an infinite worst ratio and takes the next piece.
        { "a leading zero joins the next piece", { 0, 1 }, { 0, 0, 1, 1 }, { { 0, 0, 1, 0 }, { 0, 0, 1, 1 } } },
        { "a trailing zero gets an empty rectangle", { 3, 0 }, { 0, 0, 3, 1 }, { { 0, 0, 3, 1 }, { 3, 0, 0, 0 } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // In the classic example the sum 24 equals the area 6 × 4, so one unit of value is one
        // unit of area. The two 6s fill a column of width 3 along the short side 4. The remaining
        // 3 × 4 takes 4 and 3 in a row of height 7/3 ≈ 2.3333, with widths 1.7143 and 1.2857. The
        // last 3 × 1.6667 strip holds 2, 2 and 1, with widths 1.2, 1.2 and 0.6.
        EXPECT_EQ(rounded(TreemapLayout::squarify(c.values, c.area)), c.expected);
    }
}

TEST(SquarifyTest, DegenerateInputsGiveZeroRectangles)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        std::vector<double> values;
        Rect area;
    } const cases[] = {
        { "no values", {}, { 0, 0, 10, 10 } },
        { "sum 0", { 0, 0, 0 }, { 0, 0, 10, 10 } },
        { "zero width", { 1, 2 }, { 5, 5, 0, 10 } },
        { "zero height", { 1, 2 }, { 5, 5, 10, 0 } },
        { "negative size", { 1, 2 }, { 5, 5, -10, 10 } },
        { "NaN value", { 3, nan, 1 }, { 0, 0, 10, 10 } },
        { "infinite value", { infinity, 1 }, { 0, 0, 10, 10 } },
        { "NaN area", { 1, 2 }, { 0, 0, nan, 10 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every degenerate input must still give one default rectangle per value, and none for no
        // values, so the result can always be indexed by value position.
        EXPECT_EQ(TreemapLayout::squarify(c.values, c.area), std::vector<Rect>(c.values.size()));
    }
}

// Random values, zeros and huge ratios included, in random areas: the rectangles tile the area
// exactly, with areas proportional to the values.
TEST(SquarifyTest, RandomValuesTileTheArea)
{
    // A fixed seed makes every round reproducible, so a failing round can be rerun with the same
    // values.
    std::mt19937_64 random(20240611);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // unit stays below 1, so the count runs from 1 to 60.
        const auto count = static_cast<std::size_t>(1 + unit(random) * 60);
        std::vector<double> values(count);
        double sum = 0;
        for (double& value : values) {
            // One value in ten is zero. The rest are floor(1 / b²) with b in (0.001, 1], so they
            // run from 1 to just under a million, a heavy tail with huge ratios between pieces.
            value = unit(random) < 0.1 ? 0.0 : std::floor(1.0 / std::pow(1.0 - unit(random) * 0.999, 2.0));
            sum += value;
        }
        // Even rounds feed the values largest first and odd rounds in random order, so squarify is
        // checked on both.
        if (round % 2 == 0)
            std::sort(values.begin(), values.end(), std::greater<>());
        // The origin lies in [0, 100) on each axis, and width and height in [1, 901).
        const Rect area { unit(random) * 100, unit(random) * 100, 1 + unit(random) * 900, 1 + unit(random) * 900 };
        const std::vector<Rect> rects = TreemapLayout::squarify(values, area);
        ASSERT_EQ(rects.size(), count);

        double covered = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const Rect& rect = rects[i];
            EXPECT_TRUE(inside(rect, area)) << i;
            EXPECT_GE(rect.width, 0);
            EXPECT_GE(rect.height, 0);
            // The rectangle's share of the area in proportion to its value; the tolerance below is
            // 1e-9 of the whole area rather than of the piece.
            const double expected = area.width * area.height * values[i] / sum;
            EXPECT_NEAR(rect.width * rect.height, expected, 1e-9 * area.width * area.height) << i;
            covered += rect.width * rect.height;
            // Pairwise check against every earlier rectangle, quadratic in a count of at most 60.
            for (std::size_t j = 0; j < i; ++j)
                EXPECT_FALSE(overlap(rect, rects[j])) << i << " and " << j;
        }
        // Together with containment and no overlap, a covered total equal to the area leaves no
        // gap larger than the tolerance.
        EXPECT_NEAR(covered, area.width * area.height, 1e-9 * area.width * area.height);
    }
}

// ---- tiles -------------------------------------------------------------------------------

// A root whose only child is a folder with two files, so the folder's tile is the whole area.
struct OneFolder {
    // The root's single child is folder, sized 600 + 400, so folder takes the whole area and
    // tiles[0] is its tile.
    NodePtr root = makeRoot();
    NodePtr folder = addFolder(root, "folder");
    NodePtr a = addFile(folder, "a", 600);
    NodePtr b = addFile(folder, "b", 400);
};

TEST(TreemapTest, NestingAndHeaderThresholds)
{
    // Width and height of the area, and the nested and header flags expected on the folder's tile.
    struct Case {
        const char* name;
        double width, height;
        bool nested, header;
    } const cases[] = {
        { "36 wide is never nested", 36, 600, false, false },
        { "37 × 31: nested, no header", 37, 31, true, false },
        { "37 × 30 is too low", 37, 30, false, false },
        { "71 × 45: nested with header", 71, 45, true, true },
        { "70 × 45: header needs more width", 70, 45, true, false },
        { "71 × 44: header needs more height", 71, 44, true, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OneFolder tree;
        // tiles[0] is the folder; when it is nested, its two files follow it.
        const auto tiles = TreemapLayout::tiles(*tree.root, { 0, 0, c.width, c.height });
        ASSERT_FALSE(tiles.empty());
        const Tile& frame = tiles[0];
        EXPECT_EQ(frame.node, tree.folder);
        EXPECT_EQ(frame.rect, (Rect { 0, 0, c.width, c.height }));
        EXPECT_EQ(frame.nested, c.nested);
        EXPECT_EQ(frame.header, c.header);
        // A nested folder gives three tiles (frame, a, b); a flat one is a single tile with no
        // tiles for its files.
        ASSERT_EQ(tiles.size(), c.nested ? 3u : 1u);
        if (c.nested) {
            // The children fill the frame inset by 2, below the 15-point header strip if any.
            const double top = c.header ? 17 : 2;
            // Content height: e.g. 71 × 45 with header gives 45 − 17 − 2 = 26 and width 71 − 4 =
            // 67, so a and b share 67 × 26 = 1742.
            const double frameHeight = c.height - top - 2;
            // Only the first child's corner is checked: it must start at the content's top-left
            // corner.
            EXPECT_EQ(rounded(tiles[1].rect).y, top);
            EXPECT_EQ(round4(tiles[1].rect.x), 2);
            EXPECT_NEAR(tiles[1].rect.width * tiles[1].rect.height + tiles[2].rect.width * tiles[2].rect.height,
                (c.width - 4) * frameHeight, 1e-9);
        }
    }
}

TEST(TreemapTest, OnlyNonEmptyFoldersAboveDepthThreeAreNested)
{
    const auto root = makeRoot();
    const auto one = addFolder(root, "one");
    const auto two = addFolder(one, "two");
    const auto three = addFolder(two, "three");
    const auto four = addFile(three, "four", 1000);
    // A folder with a size but no child nodes, as the scanner leaves one it stopped below.
    const auto hollow = addFolder(root, "hollow");
    // hollow gets a size without children, and the root's sizes grow by the same 900 so the root
    // still matches the sum of its children.
    hollow->setSizes(900, 900);
    root->setSizes(root->onDisk() + 900, root->logical() + 900);

    const auto tiles = TreemapLayout::tiles(*root, { 0, 0, 900, 600 });
    EXPECT_TRUE(tileOf(tiles, one).header);
    EXPECT_TRUE(tileOf(tiles, two).header);
    // three is far wider than the 37 needed for nesting, so only its depth of 3 leaves it flat.
    const Tile& third = tileOf(tiles, three);
    EXPECT_EQ(third.depth, 3);
    EXPECT_GT(third.rect.width, 300);
    EXPECT_FALSE(third.nested);
    EXPECT_FALSE(third.header);
    // With three flat, its file four has no tile anywhere in the list.
    for (const Tile& tile : tiles)
        EXPECT_NE(tile.node, four) << "nothing below depth 3";
    const Tile& leaf = tileOf(tiles, hollow);
    EXPECT_FALSE(leaf.nested);
    // A childless folder is labelled like a leaf, with name and size.
    EXPECT_EQ(TreemapLayout::label(leaf).text, TileText::nameAndSize);
}

TEST(TreemapTest, TooSmallAreaGivesNoTiles)
{
    // The area passed to tiles for a OneFolder tree, and whether no tile at all is expected.
    struct Case {
        Rect area;
        bool empty;
    } const cases[] = {
        { { 0, 0, 4, 4 }, true },
        { { 0, 0, 4, 600 }, true },
        { { 0, 0, 900, 4 }, true },
        { { 0, 0, 0, 0 }, true },
        { { 0, 0, -10, 600 }, true },
        { { 0, 0, 4.5, 4.5 }, false },
        { { 0, 0, 6, 6 }, false },
    };
    // Any side of 4 or less, zero and negative widths included, gives no tiles; 4.5 on each side
    // is enough for at least one.
    for (const auto& c : cases) {
        // Case has no name, so the rounded area serves as the trace label.
        SCOPED_TRACE(testing::PrintToString(rounded(c.area)));
        OneFolder tree;
        EXPECT_EQ(TreemapLayout::tiles(*tree.root, c.area).empty(), c.empty);
    }
    // For an 8 × 8 view the layout area keeps a margin of 1 on each side.
    EXPECT_EQ(TreemapLayout::layoutArea(8, 8), (Rect { 1, 1, 6, 6 }));
}

TEST(TreemapTest, EmptyRootGivesNoTiles)
{
    const auto root = makeRoot();
    addFile(root, "empty", 0);
    addFolder(root, "nothing");
    // A zero-sized file and a folder with no content leave nothing with area, so no tile is made.
    EXPECT_TRUE(TreemapLayout::tiles(*root, { 0, 0, 900, 600 }).empty());
}

TEST(TreemapTest, LargestFreeSpaceComesFirstAndTakesNoPaletteSlot)
{
    const auto root = makeRoot();
    addFile(root, "a", 300);
    addFile(root, "b", 200);
    // Free space 5000 against 500 of files makes it the largest item at the root level.
    addFreeSpace(root, 5000);
    const auto tiles = TreemapLayout::tiles(*root, { 10, 20, 900, 600 });
    ASSERT_EQ(tiles.size(), 3u);
    EXPECT_EQ(tiles[0].node, root->freeNode());
    // Free space gets its own colour constant; a and b then take palette slots 0 and 1, as if it
    // were not there.
    EXPECT_EQ(tiles[0].colorIndex, kFreeSpaceColor);
    // The first tile starts at the origin of the area, (10, 20), not at (0, 0).
    EXPECT_EQ(tiles[0].rect.x, 10);
    EXPECT_EQ(tiles[0].rect.y, 20);
    EXPECT_EQ(tiles[1].colorIndex, 0);
    EXPECT_EQ(tiles[2].colorIndex, 1);
    // Areas follow the sizes with the free space counted in.
    EXPECT_NEAR(tiles[0].rect.width * tiles[0].rect.height, 900.0 * 600 * 5000 / 5500, 1e-6);
}

TEST(TreemapTest, ColoursAndHueShiftsFollowTheExtentOfTheTopLevelAncestor)
{
    // root 1800 = a 1000 + b 800; a = s 500 (p 300, q 200) + y 300 + z 195 + t 5.
    // The threshold is 1800 / 200 = 9, so t goes into a's bucket.
    const auto root = makeRoot();
    const auto a = addFolder(root, "a");
    const auto s = addFolder(a, "s");
    const auto p = addFile(s, "p", 300);
    const auto q = addFile(s, "q", 200);
    const auto y = addFile(a, "y", 300);
    const auto z = addFile(a, "z", 195);
    addFile(a, "t", 5);
    const auto b = addFile(root, "b", 800);
    test::sortTree(root);

    const auto tiles = TreemapLayout::tiles(*root, { 0, 0, 900, 600 });
    const double k = 0.15 + 0.5 * 1000.0 / 1800; // a's share of the total widens its band
    // hueShift is k times the offset from 0.5 of the midpoint of the node's extent within its
    // top-level ancestor. E.g. s covers 0 to 500/1000 of a, so its midpoint is 0.25 and its shift
    // is k · (0.25 − 0.5) ≈ −0.107 with k ≈ 0.428. Depth-1 tiles get 0.
    struct Expected {
        const char* name;
        NodePtr node;
        int depth, colorIndex;
        double hueShift;
    } const expected[] = {
        { "a", a, 1, 0, 0 },
        { "b", b, 1, 1, 0 },
        { "s spans 0-0.5 of a", s, 2, 0, k * (0.25 - 0.5) },
        { "y spans 0.5-0.8", y, 2, 0, k * (0.65 - 0.5) },
        { "z spans 0.8-0.995", z, 2, 0, k * (0.8975 - 0.5) },
        { "a's bucket spans 0.995-1", a->smallBucket(), 2, kSmallObjectsColor, k * (0.9975 - 0.5) },
        { "p spans 0-0.3 of a", p, 3, 0, k * (0.15 - 0.5) },
        { "q spans 0.3-0.5", q, 3, 0, k * (0.4 - 0.5) },
    };
    // t (5) is below the threshold 9, so a must hold a small-objects bucket, which stands for t.
    ASSERT_TRUE(a->smallBucket());
    // Eight tiles: a, b, s, y, z, the bucket, p and q; t has none of its own.
    EXPECT_EQ(tiles.size(), std::size(expected));
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        const Tile& tile = tileOf(tiles, e.node);
        EXPECT_EQ(tile.depth, e.depth);
        EXPECT_EQ(tile.colorIndex, e.colorIndex);
        EXPECT_NEAR(tile.hueShift, e.hueShift, 1e-12);
    }
}

TEST(TreemapTest, FollowsTheSizeMode)
{
    const auto root = makeRoot();
    // big and sparse swap order between the two size modes, so the first tile shows which size the
    // layout used.
    addFile(root, "big", 1000, 10);
    addFile(root, "sparse", 10, 1000);
    const auto logical = TreemapLayout::tiles(*root, { 0, 0, 900, 600 });
    // The size mode is global on FileNode. It is set back to logical before any ASSERT below, so a
    // failed assertion cannot leave later tests in on-disk mode.
    core::FileNode::setSizeMode(core::SizeMode::onDisk);
    const auto onDisk = TreemapLayout::tiles(*root, { 0, 0, 900, 600 });
    core::FileNode::setSizeMode(core::SizeMode::logical);
    ASSERT_EQ(logical.size(), 2u);
    ASSERT_EQ(onDisk.size(), 2u);
    // The larger item comes first: big in logical mode, sparse in on-disk mode.
    EXPECT_EQ(logical[0].node->name(), "big");
    EXPECT_EQ(onDisk[0].node->name(), "sparse");
}

// ---- hit test and labels -----------------------------------------------------------------

TEST(TreemapTest, HitFindsTheTopmostTile)
{
    const auto root = makeRoot();
    const auto folder = addFolder(root, "folder");
    const auto inner = addFile(folder, "inner", 600);
    addFile(root, "file", 400);
    const auto tiles = TreemapLayout::tiles(*root, { 0, 0, 900, 600 });
    const Tile& frame = tileOf(tiles, folder);
    // The folder must have a header, or the header-strip case below would only test a plain
    // border.
    ASSERT_TRUE(frame.header);
    const Tile& child = tileOf(tiles, inner);

    // Each point and the node expected under it. 8 below the frame's top lies within the 2 + 15
    // above the content, and 1 from its left edge lies within the 2-point border.
    struct Case {
        const char* name;
        double x, y;
        NodePtr node;
    } const cases[] = {
        { "header strip", frame.rect.x + 30, frame.rect.y + 8, folder },
        { "frame border", frame.rect.x + 1, frame.rect.y + frame.rect.height / 2, folder },
        { "nested child", child.rect.x + child.rect.width / 2, child.rect.y + child.rect.height / 2, inner },
        { "top-left corner of the child", child.rect.x, child.rect.y, inner },
        { "outside", 950, 10, nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto index = TreemapLayout::hit(tiles, c.x, c.y);
        // hit returns an index into tiles, or nothing; a point inside a child resolves to the
        // child, not to the frame beneath it.
        EXPECT_EQ(index ? tiles[*index].node : nullptr, c.node);
    }
    // An empty tile list never hits.
    EXPECT_EQ(TreemapLayout::hit({}, 1, 1), std::nullopt);
}

TEST(TreemapTest, LabelsByTileSize)
{
    // Leaves get name and size from 65 × 35 upwards, and 64 wide or 34 high is too small. Frames
    // are labelled only through their header, and buckets and free space use the secondary colour.
    struct Case {
        const char* name;
        Tile tile;
        TileText text;
        bool secondary;
    } const cases[] = {
        { "header", { nullptr, { 10, 20, 71, 45 }, 1, 0, 0, true, true }, TileText::header, false },
        { "frame without header", { nullptr, { 10, 20, 300, 40 }, 1, 0, 0, true, false }, TileText::none, false },
        { "leaf 65 × 35", { nullptr, { 10, 20, 65, 35 }, 2, 3, 0, false, false }, TileText::nameAndSize, false },
        { "leaf 64 wide", { nullptr, { 10, 20, 64, 300 }, 2, 3, 0, false, false }, TileText::none, false },
        { "leaf 34 high", { nullptr, { 10, 20, 300, 34 }, 2, 3, 0, false, false }, TileText::none, false },
        { "bucket", { nullptr, { 10, 20, 65, 35 }, 1, kSmallObjectsColor, 0, false, false }, TileText::nameAndSize,
            true },
        { "free space", { nullptr, { 10, 20, 65, 35 }, 1, kFreeSpaceColor, 0, false, false }, TileText::nameAndSize,
            true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TileLabel label = TreemapLayout::label(c.tile);
        EXPECT_EQ(label.text, c.text);
        if (c.text == TileText::none)
            continue;
        EXPECT_EQ(label.secondaryColor, c.secondary);
        // The clip is the tile inset by 3 on the left and right and by 1 on the top and bottom;
        // e.g. (10, 20, 65, 35) clips to (13, 21, 59, 33).
        EXPECT_EQ(label.clip, (Rect { 13, 21, c.tile.rect.width - 6, c.tile.rect.height - 2 }));
        EXPECT_EQ(label.nameX, 15);
        // The name sits 5 right of the tile's left edge, 3 below its top in a header and 4 in a
        // leaf; the size line follows 15 further down, at 39.
        EXPECT_EQ(label.nameY, c.text == TileText::header ? 23 : 24);
        if (c.text == TileText::nameAndSize) {
            EXPECT_EQ(label.sizeX, 15);
            EXPECT_EQ(label.sizeY, 39);
        }
    }
}

// ---- invariants over random trees --------------------------------------------------------

TEST(TreemapTest, RandomTreesKeepTheLayoutInvariants)
{
    struct Case {
        std::uint64_t seed;
        Rect area;
        std::int64_t free;
    } const cases[] = {
        { 1, { 0, 0, 900, 600 }, 0 },
        { 2, { 1, 1, 1198, 798 }, 0 },
        { 3, { 0, 0, 300, 900 }, 2'000'000 },
        { 4, { 5, 5, 120, 90 }, 0 },
        { 5, { 0, 0, 1600, 1000 }, 50'000 },
    };
    int deepest = 0; // the trees must reach the nesting limit, or the test proves little
    for (const auto& c : cases) {
        SCOPED_TRACE("seed " + std::to_string(c.seed));
        const auto root = test::randomTree(c.seed, 4, 30);
        // Free space is added only where the case gives some; the root level then holds it as an
        // extra item.
        if (c.free > 0)
            addFreeSpace(root, c.free);
        const auto tiles = TreemapLayout::tiles(*root, c.area);
        // More than 10 tiles, so each seed gives a tree with several levels to check.
        ASSERT_GT(tiles.size(), 10u);

        // Pre-order: every tile follows its frame (or the root level) with nothing of another
        // subtree in between; its node is a child, the bucket or the free space of that frame.
        std::vector<const Tile*> frames;
        std::map<const Tile*, std::vector<const Tile*>> levels;
        for (const Tile& tile : tiles) {
            // frames holds the open nested frames from the outermost down. Popping those at the
            // tile's depth or deeper leaves exactly its ancestors, and in a pre-order list their
            // count must be depth − 1.
            while (!frames.empty() && frames.back()->depth >= tile.depth)
                frames.pop_back();
            ASSERT_EQ(static_cast<int>(frames.size()), tile.depth - 1) << tile.node->path();
            const Tile* frame = frames.empty() ? nullptr : frames.back();
            // Top-level tiles belong to the root, and the root's free-space node may also appear
            // among them.
            const core::FileNode& owner = frame ? *frame->node : *root;
            EXPECT_TRUE(tile.node->parent().get() == &owner || tile.node == owner.smallBucket()
                || (!frame && tile.node == root->freeNode()))
                << tile.node->path();
            // A child must lie within its frame's content rectangle, inset and below the header,
            // not merely within the frame.
            EXPECT_TRUE(inside(tile.rect, frame ? content(*frame) : c.area))
                << tile.node->path() << " " << testing::PrintToString(rounded(tile.rect)) << " in "
                << testing::PrintToString(rounded(frame ? content(*frame) : c.area)) << " depth " << tile.depth;
            EXPECT_LE(tile.depth, 3);
            deepest = std::max(deepest, tile.depth);
            // Only depths 1 and 2 may be nested, so tiles at depth 3 are flat.
            EXPECT_TRUE(!tile.nested || tile.depth <= 2);
            // Siblings are grouped by frame pointer, with nullptr for the top level, for the area
            // checks below.
            levels[frame].push_back(&tile);
            // A nested tile becomes the frame of the tiles that follow it until the depth falls
            // back.
            if (tile.nested)
                frames.push_back(&tile);
        }

        for (const auto& [frame, level] : levels) {
            const Rect area = frame ? content(*frame) : c.area;
            // Area per byte at this level is the level's area over the sum of its items' sizes,
            // buckets and free space included. Each tile's area must be its size times this
            // figure.
            const double perByte = area.width * area.height / [&] {
                double sum = 0;
                for (const Tile* tile : level)
                    sum += static_cast<double>(tile->node->size());
                return sum;
            }();
            for (std::size_t i = 0; i < level.size(); ++i) {
                const Tile& tile = *level[i];
                EXPECT_NEAR(tile.rect.width * tile.rect.height, perByte * static_cast<double>(tile.node->size()),
                    1e-9 * area.width * area.height)
                    << tile.node->path();
                for (std::size_t j = 0; j < i; ++j)
                    EXPECT_FALSE(overlap(tile.rect, level[j]->rect)) << tile.node->path();
            }
        }

        // Determinism: the same tree gives the very same tiles (the buckets are reused).
        const auto again = TreemapLayout::tiles(*root, c.area);
        ASSERT_EQ(again.size(), tiles.size());
        // Every field is compared exactly, doubles included, so any difference between two runs
        // shows up.
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            EXPECT_EQ(again[i].node, tiles[i].node);
            EXPECT_EQ(again[i].rect, tiles[i].rect);
            EXPECT_EQ(again[i].colorIndex, tiles[i].colorIndex);
            EXPECT_EQ(again[i].hueShift, tiles[i].hueShift);
            EXPECT_EQ(again[i].nested, tiles[i].nested);
            EXPECT_EQ(again[i].header, tiles[i].header);
        }
    }
    // Some tile reached depth 3 across the cases, so the depth limit was exercised.
    EXPECT_EQ(deepest, 3);
}

} // namespace
} // namespace vaskoro::diagrams
