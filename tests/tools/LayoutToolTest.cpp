/*
 * Writes a small scan result to a temporary file once for the whole suite, runs the layout tool on
 * it as a child process through runProgram, and parses its standard output with rapidjson. The
 * sample is created in SetUpTestSuite and deleted in TearDownTestSuite, so every test reads the
 * same file through the static s_sample. The tests check the per-kind JSON fields, the order
 * pieces come out in under each size mode, the timing line that --repeat writes, and the exit
 * codes and messages for bad arguments.
 */
#include "core/ScanSerialization.h"
#include "support/RunProgram.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

using namespace vaskoro;

using test::ProgramRun;

// VASKORO_LAYOUT_TOOL becomes argv[0], which runProgram hands to execv as the executable path.
// execv does no PATH search, so it must name the binary by path.
ProgramRun runTool(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), VASKORO_LAYOUT_TOOL);
    return test::runProgram(std::move(arguments));
}

// A small scan result: /data with a folder of three files, one big file and a rest node.
std::string writeSample()
{
    // The files are 40,000, 80,000 and 120,000 bytes, so docs totals 240,000 in both sizes.
    const auto root = core::FileNode::create("/data", true);
    const auto docs = core::FileNode::create("/data/docs", true, root);
    root->children().push_back(docs);
    std::int64_t total = 0;
    for (int i = 0; i < 3; ++i) {
        const auto file = core::FileNode::create("/data/docs/f" + std::to_string(i), false, docs);
        file->setSizes(40'000 * (i + 1), 40'000 * (i + 1));
        docs->children().push_back(file);
        total += 40'000 * (i + 1);
    }
    docs->setSizes(total, total);
    const auto big = core::FileNode::create("/data/big.bin", false, root);
    big->setSizes(200'000, 250'000);
    // The rest node reuses the root's path and is marked aggregate with SpecialKind::more(9).
    const auto rest = core::FileNode::create("/data", false, root, std::nullopt, true, core::SpecialKind::more(9));
    rest->setSizes(5'000, 5'000);
    // This replaces the list, dropping the docs pushed earlier, and sets the order big, docs,
    // rest. Root sums are 240,000 + 200,000 + 5,000 = 445,000 and 240,000 + 250,000 + 5,000 =
    // 495,000.
    root->children() = { big, docs, rest };
    root->setSizes(total + 205'000, total + 255'000);

    // The process id in the name keeps concurrently running test binaries from sharing one file.
    const std::string path = std::filesystem::temp_directory_path() / ("layout-sample-" + std::to_string(::getpid()));
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // EXPECT rather than ASSERT, so a failed write is reported but the path is still returned for
    // the later cleanup.
    EXPECT_TRUE(core::writeScanResult(fd, *root, {}));
    ::close(fd);
    return path;
}

class LayoutToolTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_sample = writeSample(); }
    static void TearDownTestSuite() { std::filesystem::remove(s_sample); }
    static std::string s_sample;
};

std::string LayoutToolTest::s_sample;

TEST_F(LayoutToolTest, EveryKindPrintsItsPiecesWithTheirFields)
{
    // Fields that only one kind prints. The fields every kind prints are checked separately below.
    const std::map<std::string, std::vector<const char*>> fields {
        { "sunburst", { "a0", "a1", "depthEnd" } },
        { "icicle", { "x", "y", "w", "h", "depthEnd" } },
        { "treemap", { "x", "y", "w", "h", "nested", "header" } },
        { "circles", { "cx", "cy", "r", "nested" } },
        { "voronoi", { "poly", "centroid", "area", "nested" } },
        { "tree", { "parentSize" } },
    };
    for (const auto& [kind, own] : fields) {
        SCOPED_TRACE(kind);
        // --free 100000 makes the tool add a free-space node, which every kind is expected to
        // print.
        const ProgramRun run = runTool({ kind, s_sample, "--free", "100000", "--scheme", "dark" });
        ASSERT_EQ(run.exitCode, 0) << run.err;
        rapidjson::Document document;
        document.Parse(run.out.c_str());
        ASSERT_FALSE(document.HasParseError());
        EXPECT_EQ(std::string(document["kind"].GetString()), kind);
        const auto& items = document["items"];
        ASSERT_TRUE(items.IsArray());
        // Four is the lower bound: big.bin, docs, the rest node and the free node, before counting
        // docs' files.
        ASSERT_GE(items.Size(), 4U);
        bool sawFree = false;
        for (const auto& item : items.GetArray()) {
            for (const char* name : { "path", "name", "special", "depth", "colorIndex", "hueShift", "color" })
                EXPECT_TRUE(item.HasMember(name)) << name;
            for (const char* name : own)
                EXPECT_TRUE(item.HasMember(name)) << name;
            // Only the free-space piece has no fill colour. Every other piece must be a
            // seven-character "#rrggbb" string.
            if (item["special"].IsString() && std::string(item["special"].GetString()) == "free") {
                sawFree = true;
                EXPECT_TRUE(item["color"].IsNull());
                EXPECT_EQ(item["colorIndex"].GetInt(), -3);
            } else {
                ASSERT_TRUE(item["color"].IsString());
                EXPECT_EQ(std::string(item["color"].GetString()).size(), 7U);
            }
        }
        EXPECT_TRUE(sawFree);
        // In the default logical mode big.bin (250,000) sorts ahead of docs (240,000).
        EXPECT_EQ(std::string(items[0]["name"].GetString()), "big.bin");
    }
}

TEST_F(LayoutToolTest, SizeModeReordersAndRepeatReportsATime)
{
    // With --repeat the tool prints the median run time to standard error before exiting. strtod
    // reads that leading number.
    const ProgramRun logical = runTool({ "tree", s_sample, "--repeat", "3" });
    ASSERT_EQ(logical.exitCode, 0) << logical.err;
    EXPECT_GT(std::strtod(logical.err.c_str(), nullptr), 0.0) << logical.err;
    const ProgramRun onDisk = runTool({ "tree", s_sample, "--size-mode", "onDisk" });
    ASSERT_EQ(onDisk.exitCode, 0);
    rapidjson::Document a;
    rapidjson::Document b;
    a.Parse(logical.out.c_str());
    b.Parse(onDisk.out.c_str());
    // big.bin is longer than docs (250,000 against 240,000 bytes) but occupies less (200,000).
    EXPECT_EQ(std::string(a["items"][0]["name"].GetString()), "big.bin");
    EXPECT_EQ(std::string(b["items"][0]["name"].GetString()), "docs");
    // parentSize of a top-level row is the root's size in the active mode: 495,000 logical,
    // 445,000 on disk.
    EXPECT_EQ(a["items"][0]["parentSize"].GetInt64(), 495'000);
    EXPECT_EQ(b["items"][0]["parentSize"].GetInt64(), 445'000);
}

// Every argument error exits with 2 and prints the usage text after the reason. Failing to read
// the result file exits with 1. None of the argument cases opens x.json, because parsing fails
// first.
TEST_F(LayoutToolTest, BadInputIsRefusedWithAReason)
{
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        const char* message;
    } const cases[] = {
        { {}, 2, "usage" },
        { { "pie", "x.json" }, 2, "usage" },
        { { "tree", "x.json", "--width" }, 2, "needs a value" },
        { { "tree", "x.json", "--width", "-3" }, 2, "bad value" },
        { { "tree", "x.json", "--palette", "neon" }, 2, "bad value" },
        { { "tree", "/nonexistent/result.json" }, 1, "cannot open" },
    };
    for (const auto& c : cases) {
        const ProgramRun run = runTool(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

} // namespace
