/*
 * Tests CirclePacking. pack places circles of given radii around the origin, and packReference is
 * a second search that pack must match bit for bit. layout turns a FileNode tree into a pre-order
 * list of CircleItems inside the unit circle, up to three levels deep. colorTable maps node ids to
 * colour data, and hit, toScreen, isDrawn and labels serve drawing and pointing. Radius sets come
 * from fixed seeds, so each run sees the same inputs. The checks range from exact doubles and
 * golden coordinates to geometric rules: no overlap, containment, area proportional to size, and
 * repeatable results.
 */
#include "diagrams/CirclePacking.h"

#include "TestTrees.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>

namespace vaskoro::diagrams
{
namespace
{

using test::addFile;
using test::addFolder;
using test::addFreeSpace;
using test::makeRoot;

bool sameBits(double a, double b)
{
    // Compares raw bytes, so 0.0 and -0.0 differ. The test is stricter than ==.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

const CircleItem* findItem(const std::vector<CircleItem>& items, const NodePtr& node)
{
    for (const auto& item : items) {
        // Returns the first item drawn for the node, or null if the node has no circle.
        if (item.node == node)
            return &item;
    }
    return nullptr;
}

// Radius inputs for the comparison of the two searches: the shapes real folders produce and
// the ones that stress the grid (ties, a giant among dust, empty circles).
struct RadiiCase {
    std::string name;
    std::vector<double> radii;
};

std::vector<RadiiCase> radiiCases()
{
    std::vector<RadiiCase> cases;
    // One engine feeds every generated case in turn, so a case's values depend on all the cases
    // generated before it.
    std::mt19937_64 random(20240607);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // The name carries the count, so a failure trace gives both the shape and the size.
    const auto add = [&](std::string name, std::size_t n, const std::function<double(std::size_t)>& radius) {
        std::vector<double> radii(n);
        for (std::size_t i = 0; i < n; ++i)
            radii[i] = radius(i);
        cases.push_back({ name + " n=" + std::to_string(n), std::move(radii) });
    };
    for (const std::size_t n : { 1, 2, 3, 4, 5, 7, 10, 16, 25, 40, 63, 100, 151, 200 }) {
        // Heavy-tailed sizes, as file sizes are; radius = √size, shuffled input order.
        add("heavy-tailed", n,
            [&](std::size_t) { return std::sqrt(1000.0 / std::pow(1.0 - unit(random) * 0.999, 1.3)); });
        add("uniform", n, [&](std::size_t) { return 0.5 + 10 * unit(random); });
        add("equal", n, [](std::size_t) { return 3.0; });
        // One radius of 1e4 at the middle index, all others between 1e-3 and 2e-3.
        add("giant and dust", n, [&](std::size_t i) { return i == n / 2 ? 1e4 : 1e-3 * (1 + unit(random)); });
        add("two values", n, [](std::size_t i) { return i % 3 == 0 ? 5.0 : 1.0; });
        // Every fourth index starting at 1 gets radius 0.
        add("some empty", n, [&](std::size_t i) { return i % 4 == 1 ? 0.0 : 1 + unit(random); });
    }
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        std::mt19937_64 sized(seed);
        // Each seed draws its own count from 1 to 200. The floor makes every area a whole number
        // before the square root.
        const auto n = std::uniform_int_distribution<std::size_t>(1, 200)(sized);
        add("random seed " + std::to_string(seed), n,
            [&](std::size_t) { return std::sqrt(std::floor(1000.0 / std::pow(1.0 - unit(sized) * 0.999, 1.2))); });
    }
    return cases;
}

TEST(CirclePackingTest, FastPackIsBitIdenticalToTheReferenceSearch)
{
    for (const auto& c : radiiCases()) {
        SCOPED_TRACE(c.name);
        const auto fast = CirclePacking::pack(c.radii);
        const auto reference = CirclePacking::packReference(c.radii);
        ASSERT_EQ(fast.positions.size(), c.radii.size());
        ASSERT_EQ(reference.positions.size(), c.radii.size());
        // Whole radius and every coordinate must match to the bit, not just within a tolerance.
        EXPECT_TRUE(sameBits(fast.radius, reference.radius)) << fast.radius << " vs " << reference.radius;
        for (std::size_t i = 0; i < c.radii.size(); ++i) {
            // ASSERT stops at the first differing circle, so one bad case gives one message.
            ASSERT_TRUE(sameBits(fast.positions[i].x, reference.positions[i].x)
                && sameBits(fast.positions[i].y, reference.positions[i].y))
                << "circle " << i << ": (" << fast.positions[i].x << ", " << fast.positions[i].y << ") vs ("
                << reference.positions[i].x << ", " << reference.positions[i].y << ")";
        }
    }
}

TEST(CirclePackingTest, PackedCirclesDoNotOverlapAndFitTheEnclosingRadius)
{
    for (const auto& c : radiiCases()) {
        SCOPED_TRACE(c.name);
        const auto packed = CirclePacking::pack(c.radii);
        const auto& p = packed.positions;
        // Tracks the bounding box of all circles and the farthest edge from the origin.
        double minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY, outer = 0;
        for (std::size_t i = 0; i < p.size(); ++i) {
            const double r = c.radii[i];
            minX = std::min(minX, p[i].x - r);
            maxX = std::max(maxX, p[i].x + r);
            minY = std::min(minY, p[i].y - r);
            maxY = std::max(maxY, p[i].y + r);
            outer = std::max(outer, std::hypot(p[i].x, p[i].y) + r);
            for (std::size_t j = 0; j < i; ++j) {
                // Touching within the search's tolerance of 0.9999 on the squared distance.
                const double gap = std::hypot(p[i].x - p[j].x, p[i].y - p[j].y);
                // sqrt(0.9999) is about 0.99995, turning the squared-distance tolerance into a
                // distance factor. The extra 1e-9 absorbs rounding.
                ASSERT_GE(gap, 0.99995 * (r + c.radii[j]) * (1 - 1e-9)) << "circles " << j << " and " << i;
            }
        }
        // The enclosing radius must equal the farthest edge from the origin, so the enclosing
        // circle is centred on it.
        EXPECT_DOUBLE_EQ(packed.radius, outer);
        if (p.size() > 1) {
            const double scale = maxX - minX;
            // The box midpoint must sit at the origin relative to the box's width. This is skipped
            // for one circle, whose width gives no scale.
            EXPECT_NEAR((minX + maxX) / 2, 0, 1e-12 * scale) << "bounding box centred";
            EXPECT_NEAR((minY + maxY) / 2, 0, 1e-12 * scale) << "bounding box centred";
        }
    }
}

// Golden packings, computed by a separate line-by-line transcription of the placement rules
// (spiral, pull-in, centring), so that a changed constant or a lost step shows up here; the
// first case depends on the pull-in.
TEST(CirclePackingTest, GoldenPackings)
{
    struct Case {
        std::vector<double> radii;
        double radius;
        std::vector<PackPoint> positions;
    } const cases[] = {
        { { 3, 2, 1 }, 5.066864023,
            { { 0.873137185, -1.744309711 }, { -1.369094278, 2.744309711 }, { -2.873137185, -0.272557914 } } },
        { { 5, 1, 4, 2, 3, 1, 1, 2 }, 12.621271251,
            { { -0.191315036, 2.427284548 }, { 2.353759009, -3.006185624 }, { -1.342988242, -6.498725133 },
                { -7.028099358, 3.987264156 }, { 6.028099358, 7.498725133 }, { 4.488976768, -1.378753403 },
                { 5.710159216, 1.028418342 }, { -6.705484738, -0.141878610 } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.radii));
        const auto packed = CirclePacking::pack(c.radii);
        // The 1e-9 tolerance matches the nine decimals the golden values are given with.
        EXPECT_NEAR(packed.radius, c.radius, 1e-9);
        ASSERT_EQ(packed.positions.size(), c.positions.size());
        for (std::size_t i = 0; i < c.positions.size(); ++i) {
            EXPECT_NEAR(packed.positions[i].x, c.positions[i].x, 1e-9) << "circle " << i;
            EXPECT_NEAR(packed.positions[i].y, c.positions[i].y, 1e-9) << "circle " << i;
        }
    }
}

TEST(CirclePackingTest, PackEdges)
{
    // No radii give no positions and an enclosing radius of 0.
    const auto none = CirclePacking::pack({});
    EXPECT_TRUE(none.positions.empty());
    EXPECT_EQ(none.radius, 0);

    const std::vector<double> one { 2.5 };
    const auto single = CirclePacking::pack(one);
    // A single circle sits at the origin, and its own radius is the enclosing one.
    EXPECT_EQ(single.positions, std::vector<PackPoint> { PackPoint {} });
    EXPECT_EQ(single.radius, 2.5);
}

// Equal radii are placed in input order: the result equals that of radii where each later
// tie is a hair smaller, and differs from the one where each later tie is a hair larger.
TEST(CirclePackingTest, EqualRadiiArePlacedInInputOrder)
{
    const std::vector<std::vector<double>> cases { { 1, 1 }, { 3, 1, 1 }, { 2, 2, 2, 2, 2 }, { 1, 4, 1, 4, 1 } };
    for (const auto& radii : cases) {
        SCOPED_TRACE(::testing::PrintToString(radii));
        auto lowerFirst = radii;
        auto higherFirst = radii;
        for (std::size_t i = 0; i < radii.size(); ++i) {
            // Scales the i-th radius by 1 - i·1e-9, so {1, 1} becomes {1, 0.999999999} and the
            // input order becomes a strict size order.
            lowerFirst[i] *= 1 - 1e-9 * static_cast<double>(i);
            higherFirst[i] *= 1 + 1e-9 * static_cast<double>(i);
        }
        const auto tied = CirclePacking::pack(radii);
        const auto expected = CirclePacking::pack(lowerFirst);
        const auto reversed = CirclePacking::pack(higherFirst);
        double reversedDistance = 0;
        for (std::size_t i = 0; i < radii.size(); ++i) {
            EXPECT_NEAR(tied.positions[i].x, expected.positions[i].x, 1e-6);
            EXPECT_NEAR(tied.positions[i].y, expected.positions[i].y, 1e-6);
            reversedDistance = std::max(reversedDistance,
                std::hypot(
                    tied.positions[i].x - reversed.positions[i].x, tied.positions[i].y - reversed.positions[i].y));
        }
        // At least one circle must move by more than 0.1. Otherwise tie order would not matter and
        // the test would prove nothing.
        EXPECT_GT(reversedDistance, 0.1) << "the other order gives another packing";
    }
}

TEST(CirclePackingTest, ASingleChildFillsTheUnitCircle)
{
    const auto fileRoot = makeRoot();
    addFile(fileRoot, "only", 5000);

    const auto folderRoot = makeRoot();
    const auto folder = addFolder(folderRoot, "only");
    addFile(folder, "a", 3000);
    addFile(folder, "b", 2000);

    for (const auto& root : { fileRoot, folderRoot }) {
        SCOPED_TRACE(root->children().front()->isDirectory() ? "folder" : "file");
        const auto items = CirclePacking::layout(*root);
        ASSERT_FALSE(items.empty());
        EXPECT_EQ(items[0].node, root->children().front());
        EXPECT_EQ(items[0].cx, 0);
        EXPECT_EQ(items[0].cy, 0);
        // A lone child is centred and fills the unit circle apart from the kSpacing divisor,
        // whether it is a file or a folder.
        EXPECT_NEAR(items[0].r, 1 / CirclePacking::kSpacing, 1e-15);
        EXPECT_EQ(items[0].depth, 1);
        EXPECT_EQ(items[0].colorIndex, 0);
    }
    EXPECT_EQ(CirclePacking::layout(*fileRoot).size(), 1u);
    // The folder has two files, so it is nested and adds them. A lone file adds nothing.
    EXPECT_EQ(CirclePacking::layout(*folderRoot).size(), 3u);
}

TEST(CirclePackingTest, NothingToDraw)
{
    const auto empty = makeRoot();
    EXPECT_TRUE(CirclePacking::layout(*empty).empty());

    const auto zeros = makeRoot();
    addFile(zeros, "a", 0);
    addFolder(zeros, "b");
    // A zero-size file and an empty folder give no circles, so the whole layout is empty.
    EXPECT_TRUE(CirclePacking::layout(*zeros).empty());
}

// A folder shows its contents only when its own level has more than one circle.
TEST(CirclePackingTest, AFolderWithOneDrawableChildIsALeaf)
{
    struct Case {
        const char* name;
        std::function<void(const NodePtr&)> fill;
        bool nested;
    } const cases[] = {
        { "one file", [](const NodePtr& f) { addFile(f, "a", 5000); }, false },
        { "one file and empty ones",
            [](const NodePtr& f) {
                addFile(f, "a", 5000);
                addFile(f, "empty", 0);
                addFolder(f, "empty folder");
            },
            false },
        { "one folder with many files",
            [](const NodePtr& f) {
                const auto inner = addFolder(f, "inner");
                addFile(inner, "a", 3000);
                addFile(inner, "b", 2000);
            },
            false },
        { "one file and small ones", // they form a bucket circle next to it
            [](const NodePtr& f) {
                addFile(f, "a", 5000);
                addFile(f, "tiny", 3);
                addFile(f, "tiny2", 4);
            },
            true },
        { "two files",
            [](const NodePtr& f) {
                addFile(f, "a", 3000);
                addFile(f, "b", 2000);
            },
            true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto root = makeRoot();
        const auto folder = addFolder(root, "folder");
        c.fill(folder);
        addFile(root, "other", 1000);
        test::sortTree(root);

        const auto items = CirclePacking::layout(*root);
        const auto* item = findItem(items, folder);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->nested, c.nested);
        const auto inside = std::count_if(items.begin(), items.end(), [](const auto& i) { return i.depth == 2; });
        // A nested folder shows exactly two depth-2 circles in each nested case here: two files,
        // or a file and the bucket.
        EXPECT_EQ(inside, c.nested ? 2 : 0);
        if (!c.nested) {
            const auto* other = findItem(items, root->children().back());
            ASSERT_NE(other, nullptr);
            // A leaf folder is drawn at its own size. For example, 5000 bytes against the
            // 1000-byte sibling gives a squared radius ratio of 5.
            EXPECT_NEAR(item->r * item->r / other->r / other->r,
                static_cast<double>(folder->size()) / static_cast<double>(other->node->size()), 1e-12)
                << "a leaf folder's area follows its size";
        }
    }
}

TEST(CirclePackingTest, ContentsStopAtDepthThree)
{
    // A chain of folders five deep, each with a file beside the next folder.
    const auto root = makeRoot();
    NodePtr folder = root;
    for (int depth = 1; depth <= 5; ++depth) {
        addFile(folder, "file" + std::to_string(depth), 1000);
        folder = addFolder(folder, "level" + std::to_string(depth));
    }
    addFile(folder, "a", 500);
    addFile(folder, "b", 500);
    test::sortTree(root);

    const auto items = CirclePacking::layout(*root);
    int deepest = 0;
    for (const auto& item : items) {
        deepest = std::max(deepest, item.depth);
        // Only folders above depth 3 are nested. The depth-3 folder is drawn as a leaf.
        EXPECT_EQ(item.nested, item.depth < 3 && item.node->isDirectory()) << item.node->path();
    }
    EXPECT_EQ(deepest, 3);
    // Each of the first three levels holds one file and one folder; the deeper levels are not
    // drawn.
    EXPECT_EQ(items.size(), 6u) << "two circles on each of three levels";
}

// Colour identity: depth-1 folders and files count up from 0 (synthetic pieces do not take a
// number), deeper circles inherit it and fan out around it by their place in the ancestor.
TEST(CirclePackingTest, ColourIdentity)
{
    const auto root = makeRoot();
    const auto a = addFolder(root, "a");
    const auto a1 = addFolder(a, "a1");
    const auto x = addFile(a1, "x", 300);
    const auto y = addFile(a1, "y", 100);
    const auto a2 = addFile(a, "a2", 200);
    const auto b = addFile(root, "b", 300);
    addFile(root, "c", 1);
    addFile(root, "d", 1);
    addFreeSpace(root, 700);
    test::sortTree(root); // total 902, threshold 4: c and d go into the bucket

    const auto items = CirclePacking::layout(*root);
    const auto table = CirclePacking::colorTable(items);
    EXPECT_EQ(table.size(), items.size());

    // a holds x 300 + y 100 + a2 200 = 600 of 902 bytes, which gives spreadA ≈ 0.15 + 0.3326 =
    // 0.4826.
    const double spreadA = 0.15 + 0.5 * 600.0 / 902.0; // a's share of the total, free space left out
    // hueShift is spreadA × (the midpoint of the circle's extent within a − 0.5). For a1, 400 of
    // a's 600 bytes, the extent is [0, 2/3] and the shift is spreadA × (−1/6) ≈ −0.0804.
    struct Expected {
        const char* name;
        NodePtr node;
        LayoutColorInfo info;
    } const expected[] = {
        { "free", root->freeNode(), { kFreeSpaceColor, 1, 0 } }, { "a", a, { 0, 1, 0 } }, { "b", b, { 1, 1, 0 } },
        { "bucket", root->smallBucket(), { kSmallObjectsColor, 1, 0 } },
        { "a1", a1, { 0, 2, spreadA * (1.0 / 3 - 0.5) } }, // [0, 2/3] of a
        { "a2", a2, { 0, 2, spreadA * (5.0 / 6 - 0.5) } }, // [2/3, 1]
        { "x", x, { 0, 3, spreadA * (0.25 - 0.5) } }, // [0, 1/2]: within a1's extent
        { "y", y, { 0, 3, spreadA * (7.0 / 12 - 0.5) } }, // [1/2, 2/3]
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        ASSERT_TRUE(e.node);
        // b gets index 1 right after a, since the free-space circle and the bucket use their own
        // colour constants.
        const auto found = table.find(e.node->id());
        ASSERT_NE(found, table.end());
        EXPECT_EQ(found->second.index, e.info.index);
        EXPECT_EQ(found->second.depth, e.info.depth);
        EXPECT_NEAR(found->second.hueShift, e.info.hueShift, 1e-12);
    }
}

TEST(CirclePackingTest, ColourTableKeepsTheFirstCircleOfANode)
{
    const auto node = makeRoot();
    const std::vector<CircleItem> items {
        { node, 0, 0, 0.5, 1, 4, 0, true },
        { node, 0, 0, 0.2, 2, 7, 0.1, false },
    };
    // The node appears twice. The table keeps the first item's colour 4 and depth 1, not the later
    // 7 and 2.
    const auto table = CirclePacking::colorTable(items);
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table.at(node->id()), (LayoutColorInfo { 4, 1, 0 }));
}

// Geometry of whole layouts of random trees: what a reader of the chart relies on.
TEST(CirclePackingTest, RandomTreeInvariants)
{
    bool sawDepthThree = false;
    for (std::uint64_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const auto root = test::randomTree(seed, 4, 40);
        // Every third seed adds free space of half the tree's size.
        if (seed % 3 == 0)
            addFreeSpace(root, root->size() / 2);
        const auto items = CirclePacking::layout(*root);
        ASSERT_FALSE(items.empty());

        // Pre-order: a circle's container is the closest earlier circle one level up.
        std::vector<std::size_t> parentOf(items.size(), items.size());
        std::vector<std::size_t> open; // the chain of containers of the current item
        for (std::size_t i = 0; i < items.size(); ++i) {
            const auto& item = items[i];
            ASSERT_GE(item.depth, 1);
            // A depth can exceed its predecessor's by at most one.
            ASSERT_LE(item.depth, static_cast<int>(open.size()) + 1) << "item " << i << " skips a level";
            // Cutting the chain to depth − 1 drops the containers of finished branches, so
            // open.back() is this item's container.
            open.resize(static_cast<std::size_t>(item.depth - 1));
            if (!open.empty()) {
                const auto& parent = items[open.back()];
                parentOf[i] = open.back();
                EXPECT_TRUE(parent.nested);
                // A drawn child is either a real child of its container's node or that node's
                // small-objects bucket.
                EXPECT_TRUE(item.node->parent() == parent.node || parent.node->smallBucket() == item.node)
                    << item.node->path() << " drawn inside " << parent.node->path();
            }
            open.push_back(i);
            sawDepthThree = sawDepthThree || item.depth == 3;
            EXPECT_LE(item.depth, 3);
            // An item is nested exactly when the next item is one level deeper, so a folder's
            // contents follow it directly.
            EXPECT_EQ(item.nested, i + 1 < items.size() && items[i + 1].depth == item.depth + 1);
        }

        // Inside the unit circle; children inside their container with its 4 % margin; siblings
        // apart by their 3 % spacing.
        const auto perByte
            = [](const CircleItem& item) { return item.r * item.r / static_cast<double>(item.node->size()); };
        const auto firstLeaf = std::find_if(items.begin(), items.end(), [](const auto& i) { return !i.nested; });
        ASSERT_NE(firstLeaf, items.end());
        // The first leaf sets the reference area per byte, since the overall scale of the layout
        // is not known in advance.
        const double areaPerByte = perByte(*firstLeaf);
        for (std::size_t i = 0; i < items.size(); ++i) {
            const auto& item = items[i];
            EXPECT_LE(std::hypot(item.cx, item.cy) + item.r, 1 + 1e-9);
            if (parentOf[i] < items.size()) {
                const auto& parent = items[parentOf[i]];
                // Containment: the child's distance from the parent's centre plus its spaced
                // radius must fit inside the parent radius divided by kFolderMargin.
                EXPECT_LE(std::hypot(item.cx - parent.cx, item.cy - parent.cy) + item.r * CirclePacking::kSpacing,
                    parent.r / CirclePacking::kFolderMargin * (1 + 1e-9));
            }
            for (std::size_t j = 0; j < i; ++j) {
                // Only siblings are compared: the same depth and the same container.
                if (items[j].depth != item.depth || parentOf[j] != parentOf[i])
                    continue;
                const double gap = std::hypot(item.cx - items[j].cx, item.cy - items[j].cy);
                EXPECT_GE(gap, (item.r + items[j].r) * CirclePacking::kSpacing * 0.99995 * (1 - 1e-9))
                    << "siblings " << j << " and " << i;
            }
            // Area ∝ size for every circle drawn at its own size; a folder is at least that large.
            if (!item.nested) {
                EXPECT_NEAR(perByte(item) / areaPerByte, 1, 1e-9) << item.node->path();
            } else {
                // A nested folder is at least as large as its bytes demand. It can be larger
                // because its contents are packed with gaps.
                EXPECT_GE(perByte(item) / areaPerByte, 1 - 1e-9) << item.node->path();
            }
        }

        // Determinism: the same tree laid out again gives the same doubles.
        const auto again = CirclePacking::layout(*root);
        ASSERT_EQ(again.size(), items.size());
        for (std::size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(again[i].node, items[i].node);
            // A second layout must give the same bits for every position, radius and hue shift.
            EXPECT_TRUE(sameBits(again[i].cx, items[i].cx) && sameBits(again[i].cy, items[i].cy)
                && sameBits(again[i].r, items[i].r) && sameBits(again[i].hueShift, items[i].hueShift));
            EXPECT_EQ(again[i].colorIndex, items[i].colorIndex);
            EXPECT_EQ(again[i].depth, items[i].depth);
            EXPECT_EQ(again[i].nested, items[i].nested);
        }
    }
    // At least one of the twelve trees must reach depth 3. Otherwise the depth-3 checks would have
    // run on nothing.
    EXPECT_TRUE(sawDepthThree) << "the trees should reach the deepest level";
}

TEST(CirclePackingTest, HitFindsTheInnermostCircle)
{
    const auto outer = makeRoot("/outer");
    const auto inner = makeRoot("/inner");
    const auto tiny = makeRoot("/tiny");
    const std::vector<CircleItem> items {
        { outer, 0, 0, 0.5, 1, 0, 0, true }, { inner, 0.2, 0, 0.1, 2, 0, 0, false },
        { tiny, -0.2, 0, 0.01, 2, 0, 0, false }, // 0.97 on screen: not drawn, still hit
    };
    // A 400 × 200 view: D = 100 × 0.97 = 97, centre (200, 100).
    struct Case {
        const char* name;
        double x, y;
        std::optional<std::size_t> expected;
    } const cases[] = {
        { "centre of the inner circle", 219.4, 100, 1 },
        { "outer circle beside the inner one", 200, 130, 0 },
        { "on the outer outline", 248.5, 100, 0 },
        { "just outside", 249, 100, std::nullopt },
        { "inside the height but outside the circle", 200, 150, std::nullopt },
        { "undrawn tiny circle", 180.6, 100.5, 2 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The deeper circle wins where circles overlap: (219.4, 100) lies in both outer and inner
        // and gives 1. (249, 100) is 49 from the centre, past the outer radius of 0.5 × 97 = 48.5.
        EXPECT_EQ(CirclePacking::hit(items, c.x, c.y, 400, 200), c.expected);
    }
    // tiny's screen radius is 0.01 × 97 = 0.97, below the drawing threshold, yet hit still finds
    // it.
    EXPECT_FALSE(CirclePacking::isDrawn(CirclePacking::toScreen(items[2], 400, 200).radius));
    // lastIndexOf gives the index of the node's last item, and nothing for a null node.
    EXPECT_EQ(CirclePacking::lastIndexOf(items, inner.get()), 1u);
    EXPECT_EQ(CirclePacking::lastIndexOf(items, nullptr), std::nullopt);
}

TEST(CirclePackingTest, WhatACircleShows)
{
    const auto node = makeRoot();
    struct Case {
        const char* name;
        bool nested;
        int colorIndex;
        double radius;
        CircleLabelKind kind;
        double nameY, sizeY;
    } const cases[] = {
        { "small folder", true, 0, 70, CircleLabelKind::none, 0, 0 },
        { "large folder: title inside the top", true, 0, 80, CircleLabelKind::folderTitle, 500 - 80 + 11, 0 },
        { "small leaf", false, 0, 26, CircleLabelKind::none, 0, 0 },
        { "leaf: name only", false, 0, 36, CircleLabelKind::name, 500, 0 },
        { "leaf: name and size", false, 0, 36.5, CircleLabelKind::nameAndSize, 493, 508 },
        { "bucket", false, kSmallObjectsColor, 50, CircleLabelKind::nameAndSize, 493, 508 },
        { "free space is never labelled", false, kFreeSpaceColor, 300, CircleLabelKind::none, 0, 0 },
    };
    // The thresholds fall between the cases: a folder title appears between radius 70 and 80, a
    // leaf name between 26 and 36, and the size between 36 and 36.5.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CircleItem item { node, 0, 0, 0, 1, c.colorIndex, 0, c.nested };
        // The screen circle is centred at (300, 500). The folder title sits 11 below the top edge
        // (500 − 80 + 11), and a leaf's two lines sit at 493 and 508.
        const auto labels = CirclePacking::labels(item, { 300, 500, c.radius });
        EXPECT_EQ(labels.kind, c.kind);
        if (c.kind != CircleLabelKind::none) {
            EXPECT_EQ(labels.x, 300);
            EXPECT_EQ(labels.nameY, c.nameY);
        }
        if (c.kind == CircleLabelKind::nameAndSize) {
            EXPECT_EQ(labels.sizeY, c.sizeY);
        }
    }
    EXPECT_FALSE(CirclePacking::isDrawn(1.2));
    // isDrawn switches between a screen radius of 1.2 and 1.21.
    EXPECT_TRUE(CirclePacking::isDrawn(1.21));
}

} // namespace
} // namespace vaskoro::diagrams
