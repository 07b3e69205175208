/*
 * Checks FileNode naming, identity, removal and sorting, the size text, and the SizeMath and path
 * helpers. The language and the size mode are process-wide, so the fixture sets German and logical
 * mode before each case and sets logical mode again afterwards. add() links a child the way the
 * scanner does: it creates the child with its parent, sets both sizes and appends it to the
 * parent's list. It does not change the parent's totals, so the tests set those themselves.
 */
#include "core/FileNode.h"

#include "core/SizeMath.h"
#include "l10n/L10n.h"

#include <gtest/gtest.h>

#include <limits>

namespace vaskoro::core
{
namespace
{

using l10n::AppLanguage;
using l10n::L10n;

class FileNodeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        L10n::setCurrent(AppLanguage::german);
        FileNode::setSizeMode(SizeMode::logical);
    }
    void TearDown() override { FileNode::setSizeMode(SizeMode::logical); }

    // Appends a child the way the scanner links it.
    static NodePtr add(
        const NodePtr& parent, const std::string& name, bool isDirectory, std::int64_t onDisk, std::int64_t logical)
    {
        auto child = FileNode::create(childPath(parent->path(), name), isDirectory, parent);
        child->setSizes(onDisk, logical);
        parent->children().push_back(child);
        return child;
    }
};

TEST_F(FileNodeTest, NamesFollowDisplayNameThenLastComponentThenWholePath)
{
    struct Case {
        std::string path;
        std::optional<std::string> displayName;
        std::string expected;
    } const cases[] = {
        { "/", std::nullopt, "/" },
        { "/Users/anna", std::nullopt, "anna" },
        { "/media/anna/USB", std::string("Backup Disk"), "Backup Disk" },
        { "relative", std::nullopt, "relative" },
        { "/odd/na\xFFme", std::nullopt, "na\xFFme" },
    };
    // Precedence: the display name, then the last component, then the whole path when the last
    // component is empty ("/"). Bytes that are not valid UTF-8 are kept as they are.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto node = FileNode::create(c.path, true, nullptr, c.displayName);
        EXPECT_EQ(node->name(), c.expected);
        EXPECT_EQ(node->path(), c.path);
    }
}

TEST_F(FileNodeTest, SyntheticNodesAreNamedByTheirKindInTheCurrentLanguage)
{
    const auto folder = FileNode::create("/data/photos", true);
    // The rest node takes the folder's path, so its baseName is the folder's, while name() comes
    // from its kind and count.
    const auto more = FileNode::create("/data/photos", false, folder, std::nullopt, false, SpecialKind::more(250));
    const auto freeSpace = FileNode::create("/data", false, nullptr, std::nullopt, false, SpecialKind::free());
    const auto small = FileNode::create("/data", false, nullptr, std::nullopt, false, SpecialKind::small());

    EXPECT_TRUE(more->isAggregate()) << "a synthetic node is always an aggregate";
    EXPECT_EQ(more->path(), "/data/photos");
    EXPECT_EQ(more->baseName(), "photos");
    EXPECT_EQ(more->name(), "Weitere Objekte (250)");
    EXPECT_EQ(freeSpace->name(), "Leerer Platz");
    EXPECT_EQ(small->name(), "Kleinere Objekte");

    L10n::setCurrent(AppLanguage::english);
    EXPECT_EQ(more->name(), "More items (250)");
    EXPECT_EQ(freeSpace->name(), "Free space");
    // German is set again for the rest of the case.
    L10n::setCurrent(AppLanguage::german);
}

TEST_F(FileNodeTest, NodesGetDistinctVersionFourIds)
{
    const auto a = FileNode::create("/a", true);
    const auto b = FileNode::create("/a", true);
    EXPECT_NE(a->id(), b->id());
    const std::string text = a->id().toString();
    ASSERT_EQ(text.size(), 36u);
    // In the 36-character text form, index 14 holds the version digit and index 19 the variant
    // digit.
    EXPECT_EQ(text[14], '4');
    EXPECT_NE(std::string("89AB").find(text[19]), std::string::npos);
}

TEST_F(FileNodeTest, RemoveFromParentSubtractsFromEveryAncestor)
{
    const auto root = FileNode::create("/r", true);
    root->setSizes(1000, 2000);
    const auto a = add(root, "a", true, 600, 1500);
    const auto b = add(a, "b", true, 300, 700);
    const auto other = add(b, "other", false, 100, 100);
    const auto file = add(b, "file", false, 200, 600);

    // Removing file (200 on disk, 600 logical) takes those sizes from each ancestor: b goes from
    // 300/700 to 100/100, a from 600/1500 to 400/900, and root from 1000/2000 to 800/1400.
    file->removeFromParent();

    EXPECT_EQ(b->sizes(), (SizePair { 100, 100 }));
    EXPECT_EQ(a->sizes(), (SizePair { 400, 900 }));
    EXPECT_EQ(root->sizes(), (SizePair { 800, 1400 }));
    ASSERT_EQ(b->children().size(), 1u);
    EXPECT_EQ(b->children().front(), other);
    EXPECT_EQ(file->parent(), nullptr);
    EXPECT_EQ(file->path(), "/r/a/b/file") << "a detached node keeps its path";

    root->removeFromParent();
    EXPECT_EQ(root->sizes(), (SizePair { 800, 1400 })) << "a root without parent is left alone";
}

TEST_F(FileNodeTest, RemoveFromParentWorksWhenTheParentHeldTheOnlyReference)
{
    const auto root = FileNode::create("/r", true);
    root->setSizes(10, 10);
    // The parent's list holds the only reference; the test keeps just a raw pointer and does not
    // use it after the call.
    FileNode* raw = add(root, "f", false, 10, 10).get();
    raw->removeFromParent();
    EXPECT_TRUE(root->children().empty());
    EXPECT_EQ(root->sizes(), (SizePair { 0, 0 }));
}

TEST_F(FileNodeTest, ResortChildrenFollowsTheSizeModeRecursivelyAndStably)
{
    const auto root = FileNode::create("/r", true);
    const auto sparse = add(root, "sparse", false, 4096, 1'000'000);
    const auto dense = add(root, "dense", false, 500'000, 500'000);
    const auto folder = add(root, "folder", true, 8192, 8192);
    const auto tieA = add(folder, "tieA", false, 4096, 4096);
    const auto tieB = add(folder, "tieB", false, 4096, 4096);
    const auto empty = add(folder, "sparse2", false, 0, 5000);

    FileNode::setSizeMode(SizeMode::onDisk);
    // On-disk order: dense 500,000, folder 8,192, sparse 4,096. Inside folder, tieA and tieB
    // (4,096 each) keep their insertion order ahead of sparse2 (0).
    root->resortChildren();
    EXPECT_EQ(root->children(), (std::vector<NodePtr> { dense, folder, sparse }));
    EXPECT_EQ(folder->children(), (std::vector<NodePtr> { tieA, tieB, empty }));

    FileNode::setSizeMode(SizeMode::logical);
    // Logical order: sparse 1,000,000, dense 500,000, folder 8,192. Inside folder, sparse2 (5,000)
    // leads and the tied pair keeps its order, so the sort is stable.
    root->resortChildren();
    EXPECT_EQ(root->children(), (std::vector<NodePtr> { sparse, dense, folder }));
    EXPECT_EQ(folder->children(), (std::vector<NodePtr> { empty, tieA, tieB }));
    EXPECT_EQ(sparse->sizes(), (SizePair { 4096, 1'000'000 })) << "sorting never changes sizes";
}

TEST_F(FileNodeTest, FinderTextNamesLogicalThenAllocatedSize)
{
    L10n::setCurrent(AppLanguage::english);
    // The text is built while English is current; switching back afterwards does not change it.
    const std::string text = SizePair { 4096, 1'500'000 }.finderText();
    L10n::setCurrent(AppLanguage::german);
    EXPECT_EQ(text.rfind("Size: ", 0), 0u) << text;
    // Decimal units: 1,500,000 bytes read as "1.5 MB" and 4,096 as "4 kB".
    const auto logicalAt = text.find("1.5 MB");
    const auto onDiskAt = text.find("4 kB");
    ASSERT_NE(logicalAt, std::string::npos) << text;
    ASSERT_NE(onDiskAt, std::string::npos) << text;
    EXPECT_LT(logicalAt, onDiskAt);
    EXPECT_NE(text.find(" on volume)"), std::string::npos) << text;
}

TEST(SizeMathTest, SumsSaturateInsteadOfWrapping)
{
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    constexpr auto min = std::numeric_limits<std::int64_t>::min();
    struct Case {
        std::int64_t a, b, sum, difference;
    } const cases[] = {
        { 1, 2, 3, -1 },
        { max, 1, max, max - 1 },
        { max - 5, max - 5, max, 0 },
        { min, -1, min, min + 1 },
        { 0, min, min, max },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + ", " + std::to_string(c.b));
        EXPECT_EQ(addSizes(c.a, c.b), c.sum);
        EXPECT_EQ(subtractSizes(c.a, c.b), c.difference);
    }
    // (max / 256) × 512 is about twice max and saturates at max.
    EXPECT_EQ(multiplySizes(max / 256, 512), max);
    EXPECT_EQ(multiplySizes(8, 512), 4096);
}

TEST(PathTest, ChildPathsUseOneSlashBelowRoot)
{
    // Directly below the root, the child path gets a single slash, not two.
    EXPECT_EQ(childPath("/", "Users"), "/Users");
    EXPECT_EQ(childPath("/home", "anna"), "/home/anna");
    // "/" has an empty last component, which is why name() falls back to the whole path.
    EXPECT_EQ(lastPathComponent("/"), "");
    EXPECT_EQ(lastPathComponent("/a/b"), "b");
    EXPECT_EQ(lastPathComponent("b"), "b");
}

TEST(SizeModeTest, RawValuesRoundTrip)
{
    EXPECT_EQ(rawValue(SizeMode::logical), "logical");
    EXPECT_EQ(rawValue(SizeMode::onDisk), "onDisk");
    EXPECT_EQ(sizeModeFromRaw("onDisk"), SizeMode::onDisk);
    // Matching is case-sensitive; an unknown raw value gives nullopt.
    EXPECT_EQ(sizeModeFromRaw("ondisk"), std::nullopt);
}

} // namespace
} // namespace vaskoro::core
