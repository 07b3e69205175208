#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace vaskoro::core
{

struct TopFile {
    std::string path; // also its identity
    std::int64_t onDisk = 0;
    std::int64_t logical = 0;

    const std::string& id() const { return path; }
    std::int64_t weight() const { return onDisk > logical ? onDisk : logical; }
    bool operator==(const TopFile&) const = default;
};

struct TopFilesResult {
    std::vector<TopFile> files; // heaviest first
    std::string scopePath;
    std::int64_t scannedCount = 0;
    std::chrono::system_clock::time_point date;
};

// Keeps the `capacity` heaviest files offered to it, shared by every thread of one search.
// Among equal weights the files offered first stay.
class TopFilesCollector
{
public:
    explicit TopFilesCollector(std::size_t wanted)
        : capacity(wanted)
    {
    }

    void consider(std::string path, std::int64_t onDisk, std::int64_t logical);
    // True when a file of this weight would be rejected anyway, so its path need not be built.
    bool rejects(std::int64_t weight) const;
    // The collected files, heaviest first (stable).
    std::vector<TopFile> sorted() const;

    const std::size_t capacity;

private:
    mutable std::mutex lock;
    std::vector<TopFile> items;
    std::int64_t minWeight = 0;
};

} // namespace vaskoro::core
