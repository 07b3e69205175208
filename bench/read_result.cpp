// read_result: reads a scan result file back into tree nodes, the way the interactive program
// takes over the result of a scan as administrator, and reports time and memory.
//
//   read_result [--records] RESULT.json
//
// By default the file is read straight into nodes (readScanTreeFile, what the program does);
// with --records it is first decoded into records and then converted (readScanResultFile and
// FileNode::fromDTO), for comparison; the build step is then reported separately.
//
// Prints one "key value" pair a line: the nodes built, the milliseconds for decoding the file
// into records, for building the nodes and for freeing the tree, the heap in use at each step
// (the allocator's count of allocated bytes, which is what the tree costs, unlike the
// resident set that keeps freed pages), the tree's heap bytes per node, and the peak resident set.
// Exits 1 with the reader's reason when the file cannot be read.

#include "core/FileNode.h"
#include "core/ScanSerialization.h"

#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <jemalloc/jemalloc.h>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;
namespace core = vaskoro::core;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// jemalloc's bytes in live allocations; its statistics are refreshed by advancing the epoch.
std::int64_t heapInUse()
{
    std::uint64_t epoch = 1;
    std::size_t size = sizeof(epoch);
    mallctl("epoch", &epoch, &size, &epoch, size);
    std::size_t allocated = 0;
    size = sizeof(allocated);
    if (mallctl("stats.allocated", &allocated, &size, nullptr, 0) != 0)
        return -1;
    return static_cast<std::int64_t>(allocated);
}

std::int64_t countNodes(const core::NodePtr& root)
{
    std::int64_t count = 0;
    std::vector<const core::FileNode*> stack { root.get() };
    while (!stack.empty()) {
        const core::FileNode* node = stack.back();
        stack.pop_back();
        ++count;
        for (const auto& child : node->children())
            stack.push_back(child.get());
    }
    return count;
}

} // namespace

int main(int argc, char** argv)
{
    const bool records = argc == 3 && std::string(argv[1]) == "--records";
    if (argc != 2 && !records) {
        std::fprintf(stderr, "usage: read_result [--records] RESULT.json\n");
        return 2;
    }
    const std::string path = argv[argc - 1];
    const std::int64_t heapBefore = heapInUse();
    const auto startRead = Clock::now();
    core::NodePtr root;
    std::int64_t scannedEntries = 0;
    double readMs = 0;
    double buildMs = 0;
    std::int64_t heapRecords = 0;
    std::int64_t heapRecordsAndTree = 0;
    if (records) {
        core::DecodeResult result = core::readScanResultFile(path);
        readMs = millisecondsSince(startRead);
        if (!result.value) {
            std::fprintf(stderr, "read_result: %s: %s\n", path.c_str(), result.error.c_str());
            return 1;
        }
        heapRecords = heapInUse() - heapBefore;
        const auto startBuild = Clock::now();
        root = core::FileNode::fromDTO(result.value->root, nullptr);
        buildMs = millisecondsSince(startBuild);
        scannedEntries = result.value->count;
        heapRecordsAndTree = heapInUse() - heapBefore;
    } else {
        core::TreeReadResult result = core::readScanTreeFile(path);
        readMs = millisecondsSince(startRead);
        if (!result.value) {
            std::fprintf(stderr, "read_result: %s: %s\n", path.c_str(), result.error.c_str());
            return 1;
        }
        root = std::move(result.value->root);
        scannedEntries = result.value->totals.count;
        heapRecordsAndTree = heapInUse() - heapBefore;
    }
    const std::int64_t heapTree = heapInUse() - heapBefore;
    const std::int64_t nodes = countNodes(root);

    const auto startFree = Clock::now();
    root.reset();
    const double freeMs = millisecondsSince(startFree);

    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);

    std::printf("file %s\n", path.c_str());
    std::printf("scanned_entries %" PRId64 "\n", scannedEntries);
    std::printf("nodes %" PRId64 "\n", nodes);
    std::printf("read_ms %.1f\n", readMs);
    std::printf("build_ms %.1f\n", buildMs);
    std::printf("total_ms %.1f\n", readMs + buildMs);
    std::printf("free_ms %.1f\n", freeMs);
    std::printf("heap_records_bytes %" PRId64 "\n", heapRecords);
    std::printf("heap_records_and_tree_bytes %" PRId64 "\n", heapRecordsAndTree);
    std::printf("heap_tree_bytes %" PRId64 "\n", heapTree);
    std::printf(
        "tree_bytes_per_node %.1f\n", nodes > 0 ? static_cast<double>(heapTree) / static_cast<double>(nodes) : 0.0);
    std::printf("peak_rss_kib %ld\n", usage.ru_maxrss);
    return 0;
}
