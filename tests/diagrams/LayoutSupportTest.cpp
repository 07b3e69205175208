/*
 * Checks LayoutSupport, which turns a folder's children into a LayoutItem list. Children below a
 * size threshold and aggregate placeholders fold into one small-objects bucket owned by the
 * folder, and empty children are dropped. A scanned root's free space can be placed among the
 * children by size. It also pins the threshold rule, the free-node lookup and the string hash, and
 * checks LevelColors, which hands out colour slots and hue shifts level by level. Sizes follow the
 * global size mode, so a test that switches it sets it back to logical.
 */
#include "diagrams/LayoutSupport.h"

#include "TestTrees.h"

#include <gtest/gtest.h>

namespace vaskoro::diagrams
{
namespace
{

using test::addFile;
using test::addFolder;
using test::addFreeSpace;
using test::makeRoot;

// An item reduced to name, size and kind, so that whole lists compare in one EXPECT_EQ.
struct Summary {
    std::string name;
    std::int64_t size;
    ItemKind kind;
    bool operator==(const Summary&) const = default;
};

std::vector<Summary> summarize(const std::vector<LayoutItem>& items)
{
    std::vector<Summary> out;
    for (const auto& item : items) {
        // Special nodes are tagged "#free" or "#small" instead of by their node name.
        const auto special = item.node->special();
        const std::string name = !special                    ? item.node->name()
            : special->kind == core::SpecialKind::Kind::free ? "#free"
                                                             : "#small";
        out.push_back({ name, item.size, item.kind });
    }
    return out;
}

TEST(LayoutSupportTest, SelectionFoldsSmallAndAggregateChildren)
{
    const auto root = makeRoot();
    addFile(root, "big", 600);
    addFile(root, "mid", 300);
    addFile(root, "tiny", 4);
    addFile(root, "zero", 0);
    // An aggregate child standing for further entries; it folds even though its 90 bytes are far
    // above the threshold of 5.
    auto rest = core::FileNode::create("/root", false, root, std::nullopt, true, core::SpecialKind::more(3));
    rest->setSizes(90, 90);
    root->children().push_back(rest);
    root->setSizes(994, 994);

    // With threshold 5, tiny (4) and the aggregate (90) fold into a bucket of 94 placed last,
    // while zero gets no item at all.
    const auto items = LayoutSupport::items(*root, 5, nullptr);
    EXPECT_EQ(summarize(items),
        (std::vector<Summary> { { "big", 600, ItemKind::regular }, { "mid", 300, ItemKind::regular },
            { "#small", 94, ItemKind::smallObjects } }));
    // The bucket item points at the node the folder exposes as smallBucket().
    EXPECT_EQ(items[2].node, root->smallBucket());
}

TEST(LayoutSupportTest, FreeSpaceTakesItsPlaceBySize)
{
    struct Case {
        const char* name;
        std::int64_t free;
        std::vector<std::string> order;
    } const cases[] = {
        { "largest goes first", 5000, { "#free", "a", "b" } },
        { "equal to a child comes after it", 700, { "a", "#free", "b" } },
        { "empty is left out", 0, { "a", "b" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto root = makeRoot();
        addFile(root, "a", 700);
        addFile(root, "b", 300);
        addFreeSpace(root, c.free);
        std::vector<std::string> order;
        // Passing the root's free node merges it into the list; threshold 1 keeps every child.
        for (const auto& item : summarize(LayoutSupport::items(*root, 1, LayoutSupport::freeNode(*root))))
            order.push_back(item.name);
        // Free space of 5000 goes first, a tie at 700 goes after a, and 0 gives no item.
        EXPECT_EQ(order, c.order);
    }
}

TEST(LayoutSupportTest, EdgeLevels)
{
    const auto allSmall = makeRoot();
    addFile(allSmall, "a", 3);
    addFile(allSmall, "b", 2);
    EXPECT_EQ(summarize(LayoutSupport::items(*allSmall, 10, nullptr)),
        (std::vector<Summary> { { "#small", 5, ItemKind::smallObjects } }));

    const auto allEmpty = makeRoot();
    addFile(allEmpty, "a", 0);
    addFolder(allEmpty, "b");
    EXPECT_TRUE(LayoutSupport::items(*allEmpty, 1, nullptr).empty());
    // Zero-size files and empty folders leave nothing to fold, so no bucket node is created.
    EXPECT_EQ(allEmpty->smallBucket(), nullptr) << "no bucket without anything to fold";
}

TEST(LayoutSupportTest, TheBucketIsReusedAndFollowsTheSizeMode)
{
    const auto root = makeRoot();
    // addFile takes the logical size, then the on-disk size.
    addFile(root, "big", 1000, 1000);
    addFile(root, "sparse", 10, 500);
    const auto first = LayoutSupport::items(*root, 100, nullptr);
    const auto bucket = root->smallBucket();
    ASSERT_TRUE(bucket);
    // In logical mode with threshold 100 only sparse folds; the bucket holds 10 in both size
    // fields and carries the folder's path but no parent.
    EXPECT_EQ(bucket->sizes(), (core::SizePair { 10, 10 }));
    EXPECT_EQ(bucket->path(), "/root");
    EXPECT_EQ(bucket->parent(), nullptr);

    // The size mode is global, so it is restored right after the call.
    core::FileNode::setSizeMode(core::SizeMode::onDisk);
    const auto second = LayoutSupport::items(*root, 100, nullptr);
    core::FileNode::setSizeMode(core::SizeMode::logical);
    // The later call keeps the same bucket node even though on disk sparse's 500 stays above the
    // threshold and nothing folds.
    EXPECT_EQ(root->smallBucket(), bucket);
    EXPECT_EQ(second.size(), 2u) << "sparse is 500 on disk";
    EXPECT_EQ(summarize(second)[1].name, "sparse");
}

TEST(LayoutSupportTest, ThresholdRule)
{
    struct Case {
        // The cases fit total / 200 rounded down and kept between 1 and 10,000,000: 1999 gives 9,
        // and 2,000,000,000 already reaches the cap.
        std::int64_t total, threshold;
    } const cases[] = {
        { 0, 1 },
        { 150, 1 },
        { 199, 1 },
        { 200, 1 },
        { 1999, 9 },
        { 2'000'000'000, 10'000'000 },
        { 1'000'000'000'000, 10'000'000 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(LayoutSupport::threshold(c.total), c.threshold) << c.total;
}

TEST(LayoutSupportTest, FreeNodeOnlyForAScannedRoot)
{
    const auto root = makeRoot();
    const auto child = addFolder(root, "child");
    addFreeSpace(root, 10);
    addFreeSpace(child, 10);
    // A folder below the root gets nullptr even with free space attached.
    EXPECT_EQ(LayoutSupport::freeNode(*root), root->freeNode());
    EXPECT_EQ(LayoutSupport::freeNode(*child), nullptr);
}

TEST(LayoutSupportTest, Fnv1aHash)
{
    // Fixed outputs pin the hash, so any change to the function shows here.
    EXPECT_EQ(LayoutSupport::hash(""), 0xcbf29ce484222325ULL);
    EXPECT_EQ(LayoutSupport::hash("a"), 0xaf63dc4c8601ec8cULL);
    EXPECT_EQ(LayoutSupport::hash("foobar"), 0x85944171f73967e8ULL);
}

} // namespace
} // namespace vaskoro::diagrams

namespace vaskoro::diagrams
{
namespace
{

TEST(LevelColorsTest, TopLevelSlotsAndDeeperHueShifts)
{
    const auto root = test::makeRoot();
    const auto a = test::addFile(root, "a", 600);
    const auto b = test::addFile(root, "b", 300);
    const LayoutItem regularA { a, 600, ItemKind::regular };
    const LayoutItem bucket { b, 100, ItemKind::smallObjects };
    const LayoutItem regularB { b, 300, ItemKind::regular };

    // Top level: slots in order, the bucket takes none, no hue shift.
    LevelColors top(1, 0, {}, 1000);
    const auto first = top.next(regularA);
    const auto folded = top.next(bucket);
    const auto second = top.next(regularB);
    EXPECT_EQ(first.colorIndex, 0);
    EXPECT_EQ(folded.colorIndex, kSmallObjectsColor);
    EXPECT_EQ(second.colorIndex, 1);
    EXPECT_DOUBLE_EQ(second.hueShift, 0);
    // Fractions run in list order over the 1000 total: a 0–0.6, the bucket 0.6–0.7, b 0.7–1.0.
    EXPECT_DOUBLE_EQ(second.start, 0.7);
    EXPECT_DOUBLE_EQ(second.end, 1.0);
    const ColorExtent handed = top.childExtent(first, 600, 2000);
    // A top-level item hands its children the full range 0–1, and topShare is its share of the
    // grand total passed in, 600 / 2000 = 0.3.
    EXPECT_DOUBLE_EQ(handed.r0, 0);
    EXPECT_DOUBLE_EQ(handed.r1, 1);
    EXPECT_DOUBLE_EQ(handed.topShare, 0.3);

    // Deeper: the inherited slot, shifted by the position within the ancestor's extent.
    LevelColors deeper(2, 5, { 0.2, 0.6, 0.3 }, 900);
    // Below the top, fractions fall inside the ancestor's 0.2–0.6: 600 of 900 covers 0.2 to about
    // 0.467, with a middle of about 0.333.
    const auto inner = deeper.next(regularA); // 0.2 … 0.2 + 0.4 × 600 / 900
    EXPECT_EQ(inner.colorIndex, 5);
    const double middle = (0.2 + 0.2 + 0.4 * 600.0 / 900.0) / 2;
    EXPECT_DOUBLE_EQ(inner.hueShift, (0.15 + 0.5 * 0.3) * (middle - 0.5));
    // Deeper items pass their own range on and keep the inherited topShare, ignoring the 600 /
    // 2000 handed in.
    const ColorExtent passed = deeper.childExtent(inner, 600, 2000);
    EXPECT_DOUBLE_EQ(passed.r0, inner.start);
    EXPECT_DOUBLE_EQ(passed.r1, inner.end);
    EXPECT_DOUBLE_EQ(passed.topShare, 0.3);
}

} // namespace
} // namespace vaskoro::diagrams
