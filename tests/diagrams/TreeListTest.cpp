/*
 * Tests TreeList, which flattens a FileNode tree into display rows from a set of expanded node
 * ids. It also tests the helpers that turn a row into a fraction, percent text, bar colour and
 * expandability. A hand-built golden tree holds a folder, an aggregate node and root free space;
 * it is compared row by row on name, depth, parent size, palette slot and rounded hue shift.
 * Language-dependent text is pinned by CurrentLanguage objects that set the language for their
 * scope.
 */
#include "diagrams/TreeList.h"

#include "../l10n/CurrentLanguage.h"
#include "TestTrees.h"
#include "diagrams/Theme.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vaskoro::diagrams
{
namespace
{

using test::addFile;
using test::addFolder;
using test::addFreeSpace;
using test::makeRoot;

double round4(double value)
{
    return std::round(value * 10000) / 10000;
}

// Row reduced to comparable values, with the hue shift rounded so equality and gtest's diff output
// work on whole rows.
struct Rounded {
    std::string name;
    int depth;
    std::int64_t parentSize;
    int colorIndex;
    double hueShift;
    bool operator==(const Rounded&) const = default;
};

// Lets gtest print a mismatching row compactly, as in "a1 d1 P500 c0 h-0.08".
std::ostream& operator<<(std::ostream& out, const Rounded& row)
{
    return out << row.name << " d" << row.depth << " P" << row.parentSize << " c" << row.colorIndex << " h"
               << row.hueShift;
}

// Besides converting, checks that each row's id equals its node's id. Special nodes get "#" plus
// name(), and other nodes their baseName(), so aggregates stay apart from real files.
std::vector<Rounded> rounded(const std::vector<Row>& rows)
{
    std::vector<Rounded> out;
    for (const Row& row : rows) {
        EXPECT_EQ(row.id, row.node->id());
        const std::string name = row.node->special() ? "#" + row.node->name() : row.node->baseName();
        out.push_back({ name, row.depth, row.parentSize, row.colorIndex, round4(row.hueShift) });
    }
    return out;
}

// root 1000 = A 500 (a1 300 (x 200, y 100), a2 200) + an aggregate of 300 + B 200; 5000 bytes free.
struct Golden {
    NodePtr root, a, a1, a2, more, b;
};

// The aggregate is pushed by hand and the root set to 800 before B is added, because addFile adds
// to the current totals: 800 + 200 gives the 1000 the rows expect.
Golden goldenTree()
{
    Golden tree;
    tree.root = makeRoot();
    tree.a = addFolder(tree.root, "A");
    tree.a1 = addFolder(tree.a, "a1");
    addFile(tree.a1, "x", 200);
    addFile(tree.a1, "y", 100);
    tree.a2 = addFile(tree.a, "a2", 200);
    tree.more = core::FileNode::create("/root", false, tree.root, std::nullopt, true, core::SpecialKind::more(4));
    tree.more->setSizes(300, 300);
    tree.root->children().push_back(tree.more);
    tree.root->setSizes(800, 800);
    tree.b = addFile(tree.root, "B", 200);
    // 5000 bytes free makes the free row's parent size 1000 + 5000 = 6000.
    addFreeSpace(tree.root, 5000);
    return tree;
}

TEST(TreeListTest, GoldenRows)
{
    const l10n::CurrentLanguage english(l10n::AppLanguage::english);
    const Golden tree = goldenTree();
    // The expected shifts equal k × (extent midpoint − 0.5). For a1, the extent 0…0.6 has midpoint
    // 0.3, giving 0.4 × −0.2 = −0.08; for y, the midpoint 0.5 gives 0.
    struct Case {
        const char* name;
        ExpandedSet expanded;
        std::vector<Rounded> rows;
    } const cases[] = {
        { "collapsed", {},
            {
                { "A", 0, 1000, 0, 0 }, { "#More items (4)", 0, 1000, kSmallObjectsColor, 0 },
                { "B", 0, 1000, 1, 0 }, // the aggregate took no palette slot
                { "#Free space", 0, 6000, kFreeSpaceColor, 0 }, // last, though the largest
            } },
        // A has half of the total: k = 0.15 + 0.5 × 0.5 = 0.4 for everything below it.
        { "two levels open", { tree.a->id(), tree.a1->id() },
            {
                { "A", 0, 1000, 0, 0 },
                { "a1", 1, 500, 0, -0.08 }, // extent 0…0.6 of A
                { "x", 2, 300, 0, -0.12 }, // 0…0.4 of A
                { "y", 2, 300, 0, 0 }, // 0.4…0.6
                { "a2", 1, 500, 0, 0.12 }, // 0.6…1
                { "#More items (4)", 0, 1000, kSmallObjectsColor, 0 },
                { "B", 0, 1000, 1, 0 },
                { "#Free space", 0, 6000, kFreeSpaceColor, 0 },
            } },
        { "an open folder inside a closed one stays hidden", { tree.a1->id() },
            {
                { "A", 0, 1000, 0, 0 },
                { "#More items (4)", 0, 1000, kSmallObjectsColor, 0 },
                { "B", 0, 1000, 1, 0 },
                { "#Free space", 0, 6000, kFreeSpaceColor, 0 },
            } },
        { "files and aggregates do not open", { tree.b->id(), tree.more->id(), tree.root->freeNode()->id() },
            {
                { "A", 0, 1000, 0, 0 },
                { "#More items (4)", 0, 1000, kSmallObjectsColor, 0 },
                { "B", 0, 1000, 1, 0 },
                { "#Free space", 0, 6000, kFreeSpaceColor, 0 },
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one tree; only the expanded set changes between them.
        EXPECT_EQ(rounded(TreeList::rows(*tree.root, c.expanded)), c.rows);
    }
}

// Sizes 0 and 1 still get their own rows: three files, sub and the free space make five.
TEST(TreeListTest, EveryChildIsListedWithoutThreshold)
{
    const auto root = makeRoot();
    addFile(root, "big", 1'000'000);
    addFile(root, "tiny", 1);
    addFile(root, "empty", 0);
    addFreeSpace(root, 10);
    const auto folder = addFolder(root, "sub");
    addFreeSpace(folder, 10); // only a scanned root shows free space

    const auto rows = TreeList::rows(*root, {});
    EXPECT_EQ(rows.size(), 5u);
    EXPECT_TRUE(TreeList::rows(*folder, {}).empty());
    // TreeList::rows leaves the root's small bucket unset.
    EXPECT_EQ(root->smallBucket(), nullptr) << "the list folds nothing";
}

TEST(TreeListTest, Fractions)
{
    const l10n::CurrentLanguage english(l10n::AppLanguage::english);
    const auto root = makeRoot();
    const auto empty = addFolder(root, "empty");
    addFile(root, "zero", 0);
    addFreeSpace(root, 700);
    const auto rows = TreeList::rows(*root, {});
    // Empty folder, zero-byte file and free space, with the root itself at 0 bytes.
    ASSERT_EQ(rows.size(), 3u);
    // A root of size 0: every child shows 0 %, the free space all of folder plus free space.
    const std::string expected[] = { "0%", "0%", "100%" };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(TreeList::percentText(TreeList::fraction(rows[i])), expected[i]);
    }

    // Fractions are capped at 1, and a parent size of 0 gives 0 whatever the row's own size.
    struct Case {
        std::int64_t size, parentSize;
        double fraction;
    } const cases[] = {
        { 50, 200, 0.25 },
        { 200, 200, 1 },
        { 300, 200, 1 }, // capped
        { 1, 1, 1 },
        { 5, 0, 0 },
        { 0, 0, 0 },
    };
    for (const auto& c : cases) {
        // Each case adds one more file to the root, but only the parent size written into the
        // built row affects the fraction.
        const auto node = addFile(root, "n", c.size);
        EXPECT_EQ(TreeList::fraction({ node->id(), node, 0, c.parentSize, 0, 0 }), c.fraction)
            << c.size << " of " << c.parentSize;
    }
}

TEST(TreeListTest, PercentTextFollowsTheLanguage)
{
    {
        const l10n::CurrentLanguage english(l10n::AppLanguage::english);
        // English drops a trailing zero decimal (0.5 gives 50%) but keeps one (0.123 gives 12.3%).
        EXPECT_EQ(TreeList::percentText(0.123), "12.3%");
        EXPECT_EQ(TreeList::percentText(0.5), "50%");
    }
    // The English scope has ended here; German uses a decimal comma and a non-breaking space
    // before %.
    const l10n::CurrentLanguage german(l10n::AppLanguage::german);
    EXPECT_EQ(TreeList::percentText(0.123), "12,3\u00a0%");
}

TEST(TreeListTest, BarColors)
{
    const Golden tree = goldenTree();
    const auto rows = TreeList::rows(*tree.root, { tree.a->id() });
    // Only A is open, so a1 stays closed and its files do not appear.
    ASSERT_EQ(rows.size(), 6u); // A, a1, a2, more, B, free
    for (const ColorScheme scheme : { ColorScheme::light, ColorScheme::dark }) {
        SCOPED_TRACE(scheme == ColorScheme::light ? "light" : "dark");
        // Top-level rows are pure palette colours, as depth-1 pieces of the charts.
        EXPECT_EQ(TreeList::barColor(rows[0], scheme), BarColor(Theme::color(0, 1, scheme, 0)));
        EXPECT_EQ(TreeList::barColor(rows[4], scheme), BarColor(Theme::color(1, 1, scheme, 0)));
        // With only A open, a1 covers 0…0.6 of A and a2 covers 0.6…1, so their shifts differ and
        // so must their bar colours.
        EXPECT_EQ(TreeList::barColor(rows[1], scheme), BarColor(Theme::color(0, 2, scheme, rows[1].hueShift)));
        EXPECT_NE(TreeList::barColor(rows[1], scheme), TreeList::barColor(rows[2], scheme)) << "hue shift applied";
        EXPECT_EQ(TreeList::barColor(rows[3], scheme), BarColor(Theme::smallObjects(scheme)));
        // The free-space bar uses a secondary label colour at 0.35 instead of any palette or grey
        // colour.
        EXPECT_EQ(TreeList::barColor(rows[5], scheme), BarColor(SecondaryLabelColor { 0.35 }));
    }
}

TEST(TreeListTest, Expandable)
{
    const Golden tree = goldenTree();
    // The empty folder is appended after B without resorting, so it sits just before the free row.
    addFolder(tree.root, "empty folder");
    const auto rows = TreeList::rows(*tree.root, { tree.a->id() });
    std::vector<std::pair<std::string, bool>> actual;
    for (const Row& row : rows)
        actual.emplace_back(row.node->special() ? "#" : row.node->baseName(), TreeList::isExpandable(row));
    // a1 counts as expandable although closed, because it has children; the empty folder, files
    // and special rows do not.
    const std::vector<std::pair<std::string, bool>> expected {
        { "A", true },
        { "a1", true },
        { "a2", false },
        { "#", false },
        { "B", false },
        { "empty folder", false },
        { "#", false },
    };
    EXPECT_EQ(actual, expected);
}

} // namespace
} // namespace vaskoro::diagrams
