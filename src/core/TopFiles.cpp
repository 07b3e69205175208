/*
 * Keeps the heaviest files offered, under one mutex: `consider` appends until full, then replaces
 * the lightest entry and caches the smallest weight, so `rejects` can refuse a file before its
 * path is built; `sorted` returns a copy, heaviest first.
 */
#include "TopFiles.h"

#include <algorithm>

namespace vaskoro::core
{

void TopFilesCollector::consider(std::string path, std::int64_t onDisk, std::int64_t logical)
{
    TopFile file { std::move(path), onDisk, logical };
    const std::int64_t weight = file.weight();
    std::lock_guard guard(lock);
    if (items.size() < capacity) {
        items.push_back(std::move(file));
    } else {
        // A tie with the lightest is refused, so earlier files win; with capacity 0 nothing is
        // ever kept.
        if (items.empty() || minWeight >= weight)
            return;
        // The first of the lightest entries makes room.
        const auto lightest = std::min_element(
            items.begin(), items.end(), [](const TopFile& a, const TopFile& b) { return a.weight() < b.weight(); });
        *lightest = std::move(file);
    }
    // The cached minimum is only valid when full; below capacity it stays 0.
    if (items.size() == capacity) {
        minWeight = std::min_element(items.begin(), items.end(), [](const TopFile& a, const TopFile& b) {
            return a.weight() < b.weight();
        })->weight();
    } else {
        minWeight = 0;
    }
}

bool TopFilesCollector::rejects(std::int64_t weight) const
{
    std::lock_guard guard(lock);
    return items.size() >= capacity && minWeight >= weight;
}

std::vector<TopFile> TopFilesCollector::sorted() const
{
    std::lock_guard guard(lock);
    std::vector<TopFile> files = items;
    // Stable, so equal weights keep their slot order in `items`.
    std::stable_sort(
        files.begin(), files.end(), [](const TopFile& a, const TopFile& b) { return a.weight() > b.weight(); });
    return files;
}

} // namespace vaskoro::core
