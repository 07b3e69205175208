/*
 * Drives the admin scan mode end to end. Most cases launch the built executable through runVaskoro
 * with the fixture's tree, result, progress and cancel paths, then check the exit code, the
 * combined output, file modes and the decoded result file. AdminScanTest builds a small tree and
 * an empty exchange folder before each case, and arguments() puts the flag and its five positional
 * arguments in order. Parsing is checked directly through AdminScanCLI::parse. One case calls
 * AdminScanCLI::run in-process with a hook, so that the cancel file appears at a known moment of
 * the walk.
 */
#include "core/AdminScanCLI.h"

#include "Fixture.h"
#include "core/DiskScanner.h"
#include "core/ScanSerialization.h"
#include "support/RunProgram.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace vaskoro::core
{
namespace
{

using test::makeDirs;
using test::makeFile;
using test::readText;
using test::TempDir;
using test::writeText;

struct Outcome {
    int exitCode = -1;
    std::string output; // standard output and error together
};

// Runs our own executable with `arguments`, or, when `nobodyCopy` names a path, a copy of it
// placed there and run as the unprivileged user "nobody" (who may not reach the build folder).
Outcome runVaskoro(const std::vector<std::string>& arguments, const std::string& nobodyCopy = {})
{
    std::vector<std::string> argv;
    if (!nobodyCopy.empty()) {
        // overwrite_existing lets a copy left by an earlier call be replaced instead of making
        // copy_file throw, and mode 0755 lets the unprivileged user execute it.
        std::filesystem::copy_file(VASKORO_EXECUTABLE, nobodyCopy, std::filesystem::copy_options::overwrite_existing);
        ::chmod(nobodyCopy.c_str(), 0755);
        // setpriv switches the user and group IDs and drops the supplementary groups before it
        // starts the copy, so the scan sees only what that user may open.
        argv = { "/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", nobodyCopy };
    } else {
        argv.push_back(VASKORO_EXECUTABLE);
    }
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const test::ProgramRun run = test::runProgram(std::move(argv));
    // Standard output comes first, then standard error, so a test that expects silence checks both
    // streams with one comparison.
    return { run.exitCode, run.out + run.err };
}

// Permission bits of the path itself, including the setuid, setgid and sticky bits (mask 07777).
// lstat never follows a link. The result is 0 when the path cannot be stat'ed, so a missing file
// never matches 0644.
mode_t modeOf(const std::string& path)
{
    struct stat status {
    };
    return ::lstat(path.c_str(), &status) == 0 ? (status.st_mode & 07777) : 0;
}

// lstat, so a dangling symlink still counts as existing.
bool exists(const std::string& path)
{
    struct stat status {
    };
    return ::lstat(path.c_str(), &status) == 0;
}

class AdminScanTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Three entries below the root (sub, sub/a.bin, b.txt) with 40,000 + 123 = 40,123 logical
        // bytes; the result checks rely on both numbers.
        makeDirs(dir / "tree/sub");
        makeFile(dir / "tree/sub/a.bin", 40'000);
        makeFile(dir / "tree/b.txt", 123);
        makeDirs(dir / "exchange");
    }

    std::vector<std::string> arguments(const std::string& name = "") const
    {
        // The name is always passed, as an empty string when there is none; parse turns an empty
        // final argument into no display name.
        return { "--admin-scan", dir / "tree", result(), progress(), cancelFile(), name };
    }
    std::string result() const { return dir / "exchange/result.json"; }
    std::string progress() const { return dir / "exchange/progress.txt"; }
    std::string cancelFile() const { return dir / "exchange/cancel"; }

    TempDir dir;
};

TEST(AdminScanArgumentsTest, ModeNeedsTheFlagAndFiveArguments)
{
    struct Case {
        const char* name;
        std::vector<std::string> argv;
        bool requested;
    } const cases[] = {
        { "no flag", { "vaskoro" }, false },
        { "four arguments", { "vaskoro", "--admin-scan", "/a", "/r", "/p", "/c" }, false },
        { "five arguments", { "vaskoro", "--admin-scan", "/a", "/r", "/p", "/c", "" }, true },
        { "flag later, extra arguments", { "x", "-v", "--admin-scan", "/a", "/r", "/p", "/c", "N", "more" }, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AdminScanCLI::parse(c.argv).has_value(), c.requested);
    }

    // A trailing slash is stripped from the scan path, but a lone "/" stays as it is.
    const auto named = AdminScanCLI::parse({ "v", "--admin-scan", "/a/b/", "/r", "/p", "/c", "Disk" });
    ASSERT_TRUE(named);
    EXPECT_EQ(named->scanPath, "/a/b");
    EXPECT_EQ(named->resultPath, "/r");
    EXPECT_EQ(named->progressPath, "/p");
    EXPECT_EQ(named->cancelPath, "/c");
    EXPECT_EQ(named->displayName, "Disk");
    EXPECT_EQ(AdminScanCLI::parse({ "v", "--admin-scan", "/", "/r", "/p", "/c", "" })->scanPath, "/");
    EXPECT_EQ(AdminScanCLI::parse({ "v", "--admin-scan", "/a", "/r", "/p", "/c", "" })->displayName, std::nullopt);

    // A relative scan path is made absolute against the current directory. getcwd with a null
    // buffer allocates its result, hence the free below.
    char* cwd = ::getcwd(nullptr, 0);
    EXPECT_EQ(AdminScanCLI::parse({ "v", "--admin-scan", "rel/dir/", "/r", "/p", "/c", "" })->scanPath,
        std::string(cwd) + "/rel/dir");
    std::free(cwd);
}

TEST_F(AdminScanTest, WritesAReadableResultAndProgressAndPrintsNothing)
{
    // Stale content at the result path must be replaced by the new result.
    writeText(result(), "stale result of an earlier run");
    const mode_t oldMask = ::umask(077); // the result must be readable whatever the umask
    const Outcome outcome = runVaskoro(arguments("Backup Disk"));
    ::umask(oldMask);

    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.output, "");
    // 0644 under a 077 umask means the mode is set explicitly and not left to the creation mask.
    EXPECT_EQ(modeOf(result()), 0644u);
    EXPECT_FALSE(exists(result() + ".tmp"));
    const DecodeResult decoded = readScanResultFile(result());
    ASSERT_TRUE(decoded.value) << decoded.error;
    EXPECT_EQ(decoded.value->root.p, dir / "tree");
    EXPECT_EQ(decoded.value->root.n, "Backup Disk");
    // 40,000 + 123 bytes.
    EXPECT_EQ(decoded.value->root.l, 40'123);
    // Three counted entries: sub, sub/a.bin and b.txt.
    EXPECT_EQ(decoded.value->count, 3);

    // Two decimal numbers separated by a single space.
    EXPECT_TRUE(std::regex_match(readText(progress()), std::regex("[0-9]+ [0-9]+")));
    EXPECT_EQ(modeOf(progress()), 0644u);
}

TEST_F(AdminScanTest, WithoutANameTheRootHasNoNameKey)
{
    ASSERT_EQ(runVaskoro(arguments()).exitCode, 0);
    // The raw JSON is searched for the quoted key, so this checks that the key is left out, not
    // just that it is empty.
    EXPECT_EQ(readText(result()).find("\"n\""), std::string::npos);
}

TEST_F(AdminScanTest, AnExistingCancelFileStopsTheScanWithoutAResult)
{
    // An empty file is enough; what stops the scan is that the file exists, not what it contains.
    writeText(cancelFile(), "");
    EXPECT_EQ(runVaskoro(arguments()).exitCode, 2);
    EXPECT_FALSE(exists(result()));
    EXPECT_FALSE(exists(result() + ".tmp"));
}

TEST_F(AdminScanTest, CancelFileCreatedMidWalkStopsTheScan)
{
    // Thirty extra subfolders leave plenty of the walk still to do after the pause, so the cancel
    // takes effect before the walk ends.
    for (int i = 0; i < 30; ++i)
        makeDirs(dir / ("tree/sub/" + std::to_string(i)));
    const auto parsed = AdminScanCLI::parse(arguments());
    ASSERT_TRUE(parsed);
    bool created = false;
    // The walk pauses at its first subfolder until the ticker has seen the cancel file.
    const auto code = AdminScanCLI::run(*parsed, [&](const DiskScanner& scanner, const std::string& path) {
        // The hook skips the root and fires only once, so the cancel file appears as the first
        // subfolder is entered.
        if (created || path == dir / "tree")
            return;
        created = true;
        writeText(cancelFile(), "");
        // The wait is bounded: if the ticker never notices the file, the walk resumes after 10
        // seconds and the expectations below fail instead of the test hanging.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!scanner.isCancelled() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    EXPECT_EQ(code, AdminScanCLI::cancelled);
    EXPECT_FALSE(exists(result()));
}

TEST_F(AdminScanTest, APlantedLinkAtTheTemporaryNameIsReplacedNotFollowed)
{
    writeText(dir / "victim", "keep me");
    ASSERT_EQ(::symlink((dir / "victim").c_str(), (result() + ".tmp").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "victim").c_str(), progress().c_str()), 0);
    EXPECT_EQ(runVaskoro(arguments()).exitCode, 0);
    // victim still holds its text, so neither the temporary name nor the progress path was written
    // through its link.
    EXPECT_EQ(readText(dir / "victim"), "keep me");
    EXPECT_TRUE(readScanResultFile(result()).value);
}

TEST_F(AdminScanTest, AResultThatCannotBeWrittenExitsWithOne)
{
    // The result's parent folder does not exist, so writing the result fails.
    const auto args = std::vector<std::string> { "--admin-scan", dir / "tree", dir / "no-such-folder/result.json",
        progress(), cancelFile(), "" };
    EXPECT_EQ(runVaskoro(args).exitCode, 1);
}

TEST_F(AdminScanTest, AnUnreadableRootStillWritesAResult)
{
    // A root that is missing is not fatal: the result still decodes, with a zero on-disk total and
    // no children.
    const auto args
        = std::vector<std::string> { "--admin-scan", dir / "missing", result(), progress(), cancelFile(), "" };
    EXPECT_EQ(runVaskoro(args).exitCode, 0);
    const DecodeResult decoded = readScanResultFile(result());
    ASSERT_TRUE(decoded.value) << decoded.error;
    EXPECT_EQ(decoded.value->root.o, 0);
    EXPECT_TRUE(decoded.value->root.c.empty());
}

TEST_F(AdminScanTest, FoldersRefusedToAnOrdinaryUserAreRecorded)
{
    makeDirs(dir / "tree/locked/inner");
    makeFile(dir / "tree/locked/inner/secret", 5000);
    ASSERT_EQ(::chmod((dir / "tree/locked").c_str(), 0700), 0);
    // Running as root, a 0700 folder would refuse nothing. So the folder is handed to root and the
    // scan runs as the unprivileged copy, which needs read and search access on the way down.
    const bool root = ::geteuid() == 0;
    if (root) {
        // The unprivileged copy must reach the tree and write into the exchange folder.
        ASSERT_EQ(::chown((dir / "tree/locked").c_str(), 0, 0), 0);
        for (const auto& path : { dir.path(), dir / "tree", dir / "tree/sub" })
            ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
        ASSERT_EQ(::chmod((dir / "exchange").c_str(), 0777), 0);
    } else {
        // As an ordinary user, mode 0000 takes away even the owner's access.
        ASSERT_EQ(::chmod((dir / "tree/locked").c_str(), 0000), 0);
    }

    const Outcome outcome = runVaskoro(arguments(), root ? dir / "vaskoro" : std::string());
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    const DecodeResult decoded = readScanResultFile(result());
    ASSERT_TRUE(decoded.value) << decoded.error;
    EXPECT_EQ(decoded.value->deniedPermission, 1);
    EXPECT_EQ(decoded.value->deniedProtected, 0);
    ASSERT_EQ(decoded.value->denied.size(), 1u);
    // The same true flag that an EACCES refusal gets in DiskScannerTest.
    EXPECT_EQ(decoded.value->denied[0], (DeniedFolder { dir / "tree/locked", true }));
    EXPECT_EQ(decoded.value->root.l, 40'123) << "a refused folder adds nothing";
    if (root) {
        EXPECT_EQ(::access(result().c_str(), R_OK), 0);
    }
}

TEST(AdminScanProgramTest, WithoutTheModeTheProgramStartsNormally)
{
    // Only four arguments follow the flag, so admin mode is not requested. The program starts
    // normally, exits 0 and prints text that contains its name.
    const Outcome outcome = runVaskoro({ "--admin-scan", "/a", "/r", "/p", "/c" });
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_NE(outcome.output.find("Vaskoro"), std::string::npos);
}

} // namespace
} // namespace vaskoro::core
