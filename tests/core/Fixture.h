#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace vaskoro::test
{

// A temporary folder removed with everything in it when the fixture ends.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    std::string operator/(std::string_view relative) const { return m_path + "/" + std::string(relative); }

private:
    std::string m_path;
};

// Creates every missing folder of `path`.
void makeDirs(const std::string& path);
// A file of `length` bytes of which the first `written` are real data and the rest a hole.
void makeFile(const std::string& path, std::int64_t length, std::int64_t written);
inline void makeFile(const std::string& path, std::int64_t length)
{
    makeFile(path, length, length);
}
void makeSymlink(const std::string& target, const std::string& path);
void writeText(const std::string& path, std::string_view text);
std::string readText(const std::string& path);

// blocks × 512 and length as stat() reports them, without following links.
struct StatSizes {
    std::int64_t onDisk = 0;
    std::int64_t logical = 0;
};
StatSizes statSizes(const std::string& path);

// The sums over every regular file below `path` (symbolic links ignored), as the scanner counts.
StatSizes treeSizes(const std::string& path);

} // namespace vaskoro::test
