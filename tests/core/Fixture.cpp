/*
 * Test helpers that build real folders, files and links on disk and measure them. TempDir makes a
 * unique folder under TMPDIR, or /tmp when that is unset or empty. Its destructor restores the
 * permissions of any folders a test locked, then deletes the whole tree. The free functions create
 * folders, files whose tail can be a hole, links and text files, and report sizes as lstat gives
 * them. Setup failures throw std::runtime_error naming the call, the path and the errno text, so a
 * test stops at the first broken step.
 */
#include "Fixture.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vaskoro::test
{

namespace
{
// Reads errno when it throws, so it must be called straight after the failing system call, before
// anything else can overwrite errno.
[[noreturn]] void fail(const std::string& what, const std::string& path)
{
    throw std::runtime_error(what + " " + path + ": " + std::strerror(errno));
}
} // namespace

TempDir::TempDir()
{
    const char* base = std::getenv("TMPDIR");
    // mkdtemp replaces the six trailing X characters in place with a unique suffix and creates the
    // folder.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/vaskoro-test-XXXXXX";
    // mkdtemp writes into its argument, so the pattern is copied into a writable buffer that ends
    // in a null byte.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data()))
        fail("mkdtemp", pattern);
    m_path = buffer.data();
}

TempDir::~TempDir()
{
    // Every cleanup error goes into this code and is ignored, so the destructor never throws even
    // if removal partly fails.
    std::error_code ignored;
    // Folders a test locked must be opened again before they can be removed.
    for (auto it = std::filesystem::recursive_directory_iterator(
             m_path, std::filesystem::directory_options::skip_permission_denied, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        // Links are skipped so that chmod, which follows links, does not change a folder outside
        // the temporary tree.
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            ::chmod(it->path().c_str(), 0755);
    }
    ::chmod(m_path.c_str(), 0755);
    // Removal runs last because entries can only be unlinked from folders whose write and search
    // bits are back.
    std::filesystem::remove_all(m_path, ignored);
}

void makeDirs(const std::string& path)
{
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error)
        throw std::runtime_error("create_directories " + path + ": " + error.message());
}

void makeFile(const std::string& path, std::int64_t length, std::int64_t written)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        fail("open", path);
    // One 64 KiB buffer of 'x' bytes is written repeatedly. For example, written 150000 takes
    // writes of 65536, 65536 and 18928 bytes.
    std::vector<char> data(64 * 1024, 'x');
    std::int64_t done = 0;
    while (done < written) {
        const auto chunk = static_cast<std::size_t>(std::min<std::int64_t>(written - done, std::int64_t(data.size())));
        const ssize_t n = ::write(fd, data.data(), chunk);
        // A write that returns zero or less throws, so the loop cannot spin forever on a full
        // disk.
        if (n <= 0)
            fail("write", path);
        done += n;
    }
    // ftruncate after the writes extends the file to length and leaves the bytes past written as a
    // hole. A length below written cuts the data back instead.
    if (::ftruncate(fd, length) != 0)
        fail("ftruncate", path);
    ::close(fd);
}

void makeSymlink(const std::string& target, const std::string& path)
{
    if (::symlink(target.c_str(), path.c_str()) != 0)
        fail("symlink", path);
}

void writeText(const std::string& path, std::string_view text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out)
        fail("write", path);
}

std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

StatSizes statSizes(const std::string& path)
{
    struct stat status {
    };
    if (::lstat(path.c_str(), &status) != 0)
        fail("lstat", path);
    // st_blocks counts 512-byte units whatever the filesystem block size, so the product gives the
    // bytes actually allocated.
    return { static_cast<std::int64_t>(status.st_blocks) * 512, static_cast<std::int64_t>(status.st_size) };
}

StatSizes treeSizes(const std::string& path)
{
    StatSizes sums;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path)) {
        // A link is dropped before is_directory could follow it to its target, so only non-folder
        // entries are summed, each by lstat.
        if (entry.is_symlink() || entry.is_directory())
            continue;
        const auto sizes = statSizes(entry.path());
        sums.onDisk += sizes.onDisk;
        sums.logical += sizes.logical;
    }
    return sums;
}

} // namespace vaskoro::test
