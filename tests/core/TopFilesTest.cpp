/*
 * Tests TopFilesCollector, which keeps a bounded number of the heaviest files offered to it, and
 * DiskScanner::topFiles, which walks a real folder and returns the heaviest files anywhere below
 * it. The collector cases fix the tie-breaking, the weight taken as the larger of the two sizes,
 * and the rejects threshold. The scan case builds a deep chain of folders, sparse files, a link
 * and an excluded folder in a TempDir. It then checks the result order, the reported sizes and the
 * scanner's entry count.
 */
#include "core/TopFiles.h"

#include "Fixture.h"
#include "core/DiskScanner.h"

#include <gtest/gtest.h>

namespace vaskoro::core
{
namespace
{

using test::makeDirs;
using test::makeFile;
using test::makeSymlink;
using test::TempDir;

std::vector<std::string> pathsOf(const std::vector<TopFile>& files)
{
    std::vector<std::string> paths;
    for (const auto& file : files)
        paths.push_back(file.path);
    return paths;
}

TEST(TopFilesCollectorTest, KeepsTheHeaviestAndTheFirstOfEqualWeights)
{
    struct Case {
        const char* name;
        std::size_t capacity;
        std::vector<std::int64_t> weights; // offered as files "0", "1", … in this order
        std::vector<std::string> expected;
    } const cases[] = {
        { "heaviest two of four", 2, { 5, 9, 5, 7 }, { "1", "3" } },
        { "first two of equals", 2, { 5, 5, 5 }, { "0", "1" } },
        { "fewer than capacity, sorted", 5, { 3, 8, 1 }, { "1", "0", "2" } },
        { "equal to the minimum is not taken", 2, { 4, 6, 4, 5 }, { "1", "3" } },
        { "the first lightest makes room", 3, { 2, 2, 9, 3 }, { "2", "3", "1" } },
        { "capacity zero", 0, { 1, 2 }, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TopFilesCollector collector(c.capacity);
        // Paths are the offer indices, so each expected list reads as offer order. With the other
        // size 0, the weight is the value given.
        for (std::size_t i = 0; i < c.weights.size(); ++i)
            collector.consider(std::to_string(i), c.weights[i], 0);
        // sorted lists the heaviest first. In "the first lightest makes room", capacity 3 keeps 2,
        // 2 and 9; the 3 then evicts the first 2, leaving 9, 3, 2, which is paths 2, 3, 1.
        EXPECT_EQ(pathsOf(collector.sorted()), c.expected);
    }
}

TEST(TopFilesCollectorTest, WeightIsTheLargerSize)
{
    TopFilesCollector collector(1);
    collector.consider("allocated", 9000, 100);
    collector.consider("sparse", 10, 9001);
    // The weights are max(9000, 100) = 9000 and max(10, 9001) = 9001, so the sparse file wins the
    // single place.
    EXPECT_EQ(pathsOf(collector.sorted()), std::vector<std::string> { "sparse" });
    // An equal weight is not taken, so 9001 is rejected while 9002 would replace the current file.
    EXPECT_TRUE(collector.rejects(9001));
    EXPECT_FALSE(collector.rejects(9002));
}

TEST(TopFilesSearchTest, FindsTheHeaviestFilesAnywhereBelowTheFolder)
{
    TempDir dir;
    std::string deep = dir / "deep";
    for (int level = 0; level < 40; ++level)
        deep += "/" + std::to_string(level);
    makeDirs(deep);
    // With nothing written, the whole 9 MB is a hole, and the file ranks by its length alone.
    makeFile(deep + "/bottom.bin", 9'000'000, 0);
    makeFile(dir / "sparse.img", 8'000'000, 4096); // weighed by its length
    makeFile(dir / "dense.bin", 1'000'000);
    makeFile(dir / "small.txt", 10);
    makeDirs(dir / "empty");
    makeSymlink(deep + "/bottom.bin", dir / "link.bin");
    makeDirs(dir / "skipped");
    // The largest file of all sits in the excluded folder, so it would top the list if the
    // exclusion were not applied.
    makeFile(dir / "skipped/huge.bin", 50'000'000, 0);
    for (int i = 0; i < 8; ++i) {
        makeDirs(dir / ("p" + std::to_string(i)));
        makeFile(dir / ("p" + std::to_string(i) + "/f"), 100 + i);
    }

    DiskScanner scanner(std::set<std::string> { dir / "skipped" });
    const auto files = scanner.topFiles(dir.path(), 3);
    EXPECT_EQ(
        pathsOf(files), (std::vector<std::string> { deep + "/bottom.bin", dir / "sparse.img", dir / "dense.bin" }));
    EXPECT_EQ(files[1].logical, 8'000'000);
    // onDisk is compared with lstat rather than 4096, because the allocation for the written block
    // depends on the filesystem.
    EXPECT_EQ(files[1].onDisk, test::statSizes(dir / "sparse.img").onDisk);
    // 40 chain folders + 4 files + deep, empty, skipped, 8 p-folders and their files; links are not entries
    EXPECT_EQ(scanner.count(), 40 + 1 + 3 + 1 + 1 + 1 + 8 + 8);

    DiskScanner all(std::set<std::string> { dir / "skipped" });
    // A fresh scanner, so count is not shared. Four top-level and chain files plus eight p-files
    // make 12; the excluded file and the link are not counted.
    EXPECT_EQ(all.topFiles(dir.path(), 100).size(), 12u) << "fewer files than asked for: all of them";
}

} // namespace
} // namespace vaskoro::core
