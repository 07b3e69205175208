/*
 * Exercises DiskScanner on real temporary trees. Each case builds files and folders with the
 * fixture helpers, scans them as a top-level root, and compares the FileNode tree with stat-based
 * totals from treeSizes and statSizes. expectTreeInvariants walks a scanned tree and checks four
 * things: above the depth limit a folder's totals equal the sum of its children; at most
 * kMaxChildren entries plus one rest node are kept; children are sorted by descending largerSize;
 * and each child links back to its parent. Other cases cover the child and depth limits, skip
 * paths, unusual names, repeatability under thread timing, cancellation, denied-folder bookkeeping
 * and mount-table parsing.
 */
#include "core/DiskScanner.h"

#include "Fixture.h"
#include "core/ScanSerialization.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>
#include <unistd.h>

namespace vaskoro::core
{
namespace
{

using test::makeDirs;
using test::makeFile;
using test::makeSymlink;
using test::statSizes;
using test::TempDir;
using test::treeSizes;

// A linear search by base name that ignores synthetic children. A rest node's base name is its
// folder's own, so without that check it could be matched by mistake. Returns nullptr when nothing
// matches.
NodePtr childNamed(const NodePtr& node, const std::string& name)
{
    for (const auto& child : node->children()) {
        if (!child->special() && child->baseName() == name)
            return child;
    }
    return nullptr;
}

// Totals add up, children are ordered and bounded, nothing empty is kept.
void expectTreeInvariants(const NodePtr& node, int depth)
{
    SCOPED_TRACE(node->path());
    // A file has no children to check.
    if (!node->isDirectory())
        return;
    const auto& children = node->children();
    // The extra slot is for the synthetic rest node.
    EXPECT_LE(children.size(), DiskScanner::kMaxChildren + 1);
    // From kMaxDepth down, children are not kept, so the sums are compared only above that depth.
    // A folder with no kept children is skipped as well.
    if (depth < DiskScanner::kMaxDepth && !children.empty()) {
        std::int64_t onDisk = 0;
        std::int64_t logical = 0;
        for (const auto& child : children) {
            onDisk += child->onDisk();
            logical += child->logical();
            // A positive weight for every child checks that nothing empty is kept.
            EXPECT_GT(child->largerSize(), 0);
            EXPECT_EQ(child->parent(), node);
        }
        EXPECT_EQ(node->onDisk(), onDisk);
        EXPECT_EQ(node->logical(), logical);
    }
    // With > as the ordering, equal neighbours pass, so ties may keep any order here.
    EXPECT_TRUE(std::is_sorted(children.begin(), children.end(),
        [](const NodePtr& a, const NodePtr& b) { return a->largerSize() > b->largerSize(); }));
    for (const auto& child : children)
        expectTreeInvariants(child, depth + 1);
}

class DiskScannerTest : public ::testing::Test
{
protected:
    NodePtr scan(const std::string& path, DiskScanner& scanner)
    {
        // No parent, depth 0 and no display name: the path is scanned as a top-level root.
        return scanner.scanDir(path, nullptr, 0, std::nullopt);
    }

    TempDir dir;
};

TEST_F(DiskScannerTest, TotalsMatchStatForSparseHardLinkedAndLinkedFiles)
{
    makeDirs(dir / "a/b");
    makeDirs(dir / "empty");
    makeFile(dir / "dense.bin", 300'000);
    // A sparse file: 50,000,000 bytes long, but only a small part is written, so its on-disk size
    // stays far below its length.
    makeFile(dir / "a/sparse.img", 50'000'000, 4096);
    makeFile(dir / "a/b/small.txt", 10);
    makeFile(dir / "a/b/zero", 0);
    // The hard link makes dense.bin's data reachable twice, and it is counted twice.
    ASSERT_EQ(::link((dir / "dense.bin").c_str(), (dir / "a/hardlink.bin").c_str()), 0);
    makeSymlink(dir / "a/sparse.img", dir / "link-to-big");
    makeSymlink(dir / "a", dir / "link-to-folder");

    // An empty skip set, so no subfolder is excluded.
    DiskScanner scanner(std::set<std::string> {});
    const NodePtr root = scan(dir.path(), scanner);

    const auto expected = treeSizes(dir.path()); // counts the hard link twice, links never
    EXPECT_EQ(root->onDisk(), expected.onDisk);
    EXPECT_EQ(root->logical(), expected.logical);
    expectTreeInvariants(root, 0);

    const auto sparse = childNamed(childNamed(root, "a"), "sparse.img");
    ASSERT_TRUE(sparse);
    EXPECT_EQ(sparse->logical(), 50'000'000);
    EXPECT_EQ(sparse->onDisk(), statSizes(dir / "a/sparse.img").onDisk);
    EXPECT_LT(sparse->onDisk(), sparse->logical());

    // Symlinks are not followed and do not become children; empty folders and zero-length files
    // are dropped.
    EXPECT_EQ(childNamed(root, "link-to-big"), nullptr);
    EXPECT_EQ(childNamed(root, "link-to-folder"), nullptr);
    EXPECT_EQ(childNamed(root, "empty"), nullptr) << "an empty folder is not a child";
    EXPECT_EQ(childNamed(childNamed(childNamed(root, "a"), "b"), "zero"), nullptr);

    // root: dense.bin, a, empty (links are not entries); a: b, sparse, hardlink; b: small, zero
    EXPECT_EQ(scanner.count(), 8);
    // bytes() counts on-disk sizes, the same measure as treeSizes' onDisk total.
    EXPECT_EQ(scanner.bytes(), expected.onDisk);
    // A root with no display name is named after its last path component.
    EXPECT_EQ(root->name(), std::string(lastPathComponent(dir.path())));
}

TEST_F(DiskScannerTest, FolderOfManyFilesKeepsTheHeaviest150AndARestNode)
{
    struct Case {
        const char* name;
        int nonEmpty;
        int empty;
        std::size_t children;
        std::optional<std::int64_t> restCount;
    } const cases[] = {
        { "400 files", 400, 0, 151, 250 },
        { "100 of 400 non-empty", 100, 300, 100, std::nullopt },
        { "exactly 150", 150, 0, 150, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = dir / c.name;
        makeDirs(folder);
        // Lengths without blocks, so the weights differ (a written block would weigh 4 KiB each).
        for (int i = 0; i < c.nonEmpty; ++i)
            makeFile(folder + "/f" + std::to_string(i), 100 + i, 0);
        for (int i = 0; i < c.empty; ++i)
            makeFile(folder + "/e" + std::to_string(i), 0);

        DiskScanner scanner(std::set<std::string> {});
        const NodePtr node = scan(folder, scanner);
        // With 400 non-empty files, the 150 heaviest plus one rest node for the other 250 make 151
        // children. With 100 non-empty and 300 empty files, the empty ones are dropped, 100 remain
        // and no rest is needed. Exactly 150 fits the limit, so there is no rest either.
        ASSERT_EQ(node->children().size(), c.children);
        expectTreeInvariants(node, 0);
        const auto restAt = std::find_if(node->children().begin(), node->children().end(),
            [](const NodePtr& child) { return child->special().has_value(); });
        if (!c.restCount) {
            EXPECT_EQ(restAt, node->children().end());
            continue;
        }
        ASSERT_NE(restAt, node->children().end());
        const NodePtr rest = *restAt;
        EXPECT_EQ(*rest->special(), SpecialKind::more(*c.restCount));
        EXPECT_TRUE(rest->isAggregate());
        // The rest node has the folder's own path, not one of its own.
        EXPECT_EQ(rest->path(), folder);
        // The 250 lightest files are 100…349 bytes long.
        std::int64_t restLogical = 0;
        for (int i = 0; i < 250; ++i)
            restLogical += 100 + i;
        EXPECT_EQ(rest->logical(), restLogical);
        // The rest holds 100 + … + 349 = 56,125 bytes, while the heaviest single file (f399) holds
        // 499, so the rest sorts first.
        EXPECT_EQ(rest, node->children().front()) << "the rest outweighs every single file";
        EXPECT_EQ(node->children()[1]->baseName(), "f399");
    }
}

TEST_F(DiskScannerTest, SubfoldersAndFilesShareTheLimitByWeight)
{
    // 160 folders with one file each (weights 1000+i) and 10 heavier plain files.
    for (int i = 0; i < 160; ++i) {
        makeDirs(dir / ("d" + std::to_string(i)));
        makeFile(dir / ("d" + std::to_string(i) + "/x"), 1000 + i, 0);
    }
    for (int i = 0; i < 10; ++i)
        makeFile(dir / ("big" + std::to_string(i)), 5000 + i, 0);

    DiskScanner scanner(std::set<std::string> {});
    const NodePtr root = scan(dir.path(), scanner);
    // 160 folders and 10 files make 170 candidates. Over the limit of 150, the 20 lightest go into
    // the rest, and with the rest node that makes 151 children.
    ASSERT_EQ(root->children().size(), 151u);
    // The rest (d0…d19, 20,190 bytes) is heavier than any single entry and leads.
    EXPECT_EQ(*root->children().front()->special(), SpecialKind::more(20));
    // Indices 1 to 10 hold big9 to big0 (5,009 down to 5,000 bytes). Indices 11 to 150 hold d159
    // down to d20: 140 folders weighing 1,159 down to 1,020.
    EXPECT_EQ(root->children()[1]->baseName(), "big9");
    EXPECT_EQ(root->children()[11]->baseName(), "d159");
    EXPECT_EQ(root->children()[150]->baseName(), "d20");
    expectTreeInvariants(root, 0);
}

TEST_F(DiskScannerTest, FoldersBelowTheDepthLimitHaveTotalsButNoChildren)
{
    std::string chain = dir.path();
    for (int level = 1; level <= 15; ++level) {
        chain += "/l" + std::to_string(level);
        makeDirs(chain);
        makeFile(chain + "/f", 1000 * level, 0);
    }
    DiskScanner scanner(std::set<std::string> {});
    const NodePtr root = scan(dir.path(), scanner);

    NodePtr node = root;
    // l11 is the deepest folder that has a node.
    for (int depth = 1; depth <= 11; ++depth) {
        node = childNamed(node, "l" + std::to_string(depth));
        ASSERT_TRUE(node) << "depth " << depth;
    }
    EXPECT_TRUE(node->children().empty());
    // Its totals still include everything below it: 1000 × (11 + 12 + 13 + 14 + 15) = 65,000.
    std::int64_t below = 0;
    for (int level = 11; level <= 15; ++level)
        below += 1000 * level;
    EXPECT_EQ(node->logical(), below);
    EXPECT_EQ(root->logical(), treeSizes(dir.path()).logical);
    // 15 folders and 15 files, so entries below the depth limit are counted even though they get
    // no nodes.
    EXPECT_EQ(scanner.count(), 30);
}

TEST_F(DiskScannerTest, SkipPathsApplyToSubfoldersOnly)
{
    makeDirs(dir / "volume/nested-mount");
    makeFile(dir / "volume/data", 5000);
    makeFile(dir / "volume/nested-mount/hidden", 7000);

    // Both the volume and its nested mount are on the skip list.
    DiskScanner scanner(std::set<std::string> { dir / "volume", dir / "volume/nested-mount" });
    const NodePtr root = scan(dir.path(), scanner);
    // The root's only subfolder is skipped, so nothing below it is counted.
    EXPECT_TRUE(root->children().empty());
    EXPECT_EQ(root->logical(), 0);

    DiskScanner volumeScanner(std::set<std::string> { dir / "volume", dir / "volume/nested-mount" });
    const NodePtr volume = scan(dir / "volume", volumeScanner);
    EXPECT_EQ(volume->logical(), 5000) << "the root itself is never compared with the skip list";
}

TEST_F(DiskScannerTest, HostileNamesKeepTheirBytes)
{
    const std::string names[] = {
        "quote\"s and 'single'",
        "back\\slash",
        "new\nline",
        "$HOME $(id)",
        "emoji 📦",
        "עברית RTL",
        std::string("bad\xFF\xFE utf8"),
        "-dash",
        " leading space",
    };
    for (const auto& name : names) {
        // Each name is used for a folder and for the file inside it, so both the base name and the
        // full path of the file are checked byte for byte.
        makeDirs(dir / name);
        makeFile(dir / name + "/" + name, 1234);
    }
    DiskScanner scanner(std::set<std::string> {});
    const NodePtr root = scan(dir.path(), scanner);
    // All nine entries are kept, including the name that is not valid UTF-8.
    ASSERT_EQ(root->children().size(), std::size(names));
    for (const auto& name : names) {
        const NodePtr folder = childNamed(root, name);
        ASSERT_TRUE(folder) << name;
        ASSERT_EQ(folder->children().size(), 1u);
        const NodePtr file = folder->children().front();
        EXPECT_EQ(file->baseName(), name);
        EXPECT_EQ(file->path(), dir / name + "/" + name);
        EXPECT_EQ(statSizes(file->path()).logical, 1234);
    }
}

TEST_F(DiskScannerTest, SameTreeWhateverTheThreadTiming)
{
    // Enough parallel branches at the three upper levels to interleave.
    for (int a = 0; a < 6; ++a) {
        for (int b = 0; b < 6; ++b) {
            for (int c = 0; c < 4; ++c) {
                const std::string folder
                    = dir / ("a" + std::to_string(a) + "/b" + std::to_string(b) + "/c" + std::to_string(c));
                makeDirs(folder);
                for (int f = 0; f < 3; ++f)
                    makeFile(folder + "/f" + std::to_string(f), 100 * ((a + b + c + f) % 5), 0);
            }
        }
    }
    std::optional<NodeDTO> first;
    for (int run = 0; run < 8; ++run) {
        DiskScanner scanner(std::set<std::string> {});
        // toDTO gives a value that can be compared. All eight runs must be equal, so the shape and
        // order of the tree must not depend on which worker finishes first.
        const NodeDTO tree = scan(dir.path(), scanner)->toDTO();
        if (!first)
            first = tree;
        else
            ASSERT_EQ(tree, *first) << "run " << run;
    }
    DiskScanner sizes(std::set<std::string> {});
    // totalSize and sizeOnly must give the same on-disk and logical pair (o, l) as the root of the
    // full scan.
    EXPECT_EQ(sizes.totalSize(dir.path()), (SizePair { first->o, first->l }));
    DiskScanner sequential(std::set<std::string> {});
    EXPECT_EQ(sequential.sizeOnly(dir.path()), (SizePair { first->o, first->l }));
}

TEST_F(DiskScannerTest, CancellingMidWalkStopsEveryLoop)
{
    for (int i = 0; i < 5; ++i) {
        makeDirs(dir / ("x/" + std::to_string(i) + "/deep/deeper"));
        makeFile(dir / ("x/" + std::to_string(i) + "/deep/deeper/f"), 100);
    }
    DiskScanner scanner(std::set<std::string> {});
    // Atomics, because the hook is called from parallel walks.
    std::atomic<int> listedAfterCancel = 0;
    std::atomic<bool> cancelled = false;
    // The hook runs once for each folder the scanner lists; the count after the cancel shows how
    // far the walk still went.
    scanner.folderHook = [&](const std::string& path) {
        if (cancelled)
            ++listedAfterCancel;
        if (path == dir / "x/2/deep") {
            scanner.cancel();
            cancelled = true;
        }
    };
    const NodePtr root = scan(dir.path(), scanner);
    EXPECT_TRUE(scanner.isCancelled());
    // Parallel siblings already inside their walk may list one more folder each; no
    // folder below the cancelled one is entered.
    EXPECT_LE(listedAfterCancel.load(), 4);
    const NodePtr x = childNamed(root, "x");
    const NodePtr two = x ? childNamed(x, "2") : nullptr;
    // x/2 is either missing or has zero logical size, so deeper/f was never counted.
    EXPECT_TRUE(!two || two->logical() == 0);
}

TEST_F(DiskScannerTest, DeniedFoldersAreCountedBeyondTheListLimit)
{
    DiskScanner scanner(std::set<std::string> {});
    // 2,001 EACCES refusals, one more than the list keeps.
    for (int i = 0; i < 2001; ++i)
        scanner.noteDenied("/locked/" + std::to_string(i), EACCES);
    scanner.noteDenied("/protected", EPERM);
    // ENOENT and ENOTDIR count as neither kind of refusal.
    scanner.noteDenied("/vanished", ENOENT);
    scanner.noteDenied("/not-a-folder", ENOTDIR);

    EXPECT_EQ(scanner.deniedPermission(), 2001);
    EXPECT_EQ(scanner.deniedProtected(), 1);
    const auto folders = scanner.deniedFolders();
    // The list keeps the first 2,000 paths in the order noted and drops later ones, while the
    // counters keep counting.
    ASSERT_EQ(folders.size(), 2000u);
    EXPECT_EQ(folders.front(), (DeniedFolder { "/locked/0", true }));
    EXPECT_EQ(folders.back(), (DeniedFolder { "/locked/1999", true }));
}

TEST_F(DiskScannerTest, AnUnopenableRootGivesAnEmptyNode)
{
    DiskScanner scanner(std::set<std::string> {});
    const NodePtr root = scan(dir / "does-not-exist", scanner);
    // A root that cannot be opened still gives a node, with zero sizes and no children.
    EXPECT_EQ(root->sizes(), (SizePair { 0, 0 }));
    EXPECT_TRUE(root->children().empty());
    EXPECT_EQ(scanner.deniedPermission() + scanner.deniedProtected(), 0) << "ENOENT is not a refusal";
}

TEST(MountInfoTest, MountPointsAreTheFifthFieldWithEscapesDecoded)
{
    const std::string text = "22 1 0:21 / / rw,relatime - ext4 /dev/vda rw\n"
                             "23 22 0:5 / /proc rw - proc proc rw\n"
                             "24 22 8:1 / /media/anna/My\\040Disk rw - vfat /dev/sdb1 rw\n"
                             "25 22 8:2 / /mnt/tab\\011and\\134slash rw - ext4 /dev/sdb2 rw\n"
                             "broken line\n";
    // The fifth field is taken, octal escapes are decoded (space, tab and backslash here), and the
    // line that is too short is dropped.
    EXPECT_EQ(DiskScanner::parseMountInfo(text),
        (std::vector<std::string> { "/", "/proc", "/media/anna/My Disk", "/mnt/tab\tand\\slash" }));
    // Reads the running system's mount table, so it relies only on / and /proc, which every Linux
    // host has.
    const auto foreign = DiskScanner::foreignMountPoints();
    EXPECT_FALSE(foreign.contains("/"));
    EXPECT_TRUE(foreign.contains("/proc"));
}

TEST(SkipListTest, ContainsTheFixedPathsAndTheMounts)
{
    // The default constructor builds its own skip list: the fixed paths plus the mounts found on
    // the system, but never "/".
    DiskScanner scanner;
    for (const char* path : { "/Volumes", "/dev", "/System/Volumes", "/.vol", "/Network", "/cores", "/net" })
        EXPECT_TRUE(scanner.skipPaths().contains(path)) << path;
    EXPECT_TRUE(scanner.skipPaths().contains("/proc"));
    EXPECT_FALSE(scanner.skipPaths().contains("/"));
}

} // namespace
} // namespace vaskoro::core
