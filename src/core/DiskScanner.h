#pragma once

#include "FileNode.h"
#include "TopFiles.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vaskoro::core
{

// One folder's entries in directory-stream order.
struct FileEntry {
    std::string name;
    std::int64_t onDisk = 0;
    std::int64_t logical = 0;
};

struct Listing {
    std::vector<std::string> dirs;
    std::vector<FileEntry> files;
};

// Walks the file system below one folder into a size tree (or just its totals). One scanner
// serves one walk. The walk runs on the calling thread plus oneTBB's worker threads, which
// steal subfolders at every level; counters are polled by other threads through the accessors below.
class DiskScanner
{
public:
    // Folders never entered, whatever the mounts.
    static const std::set<std::string>& staticSkipPaths();
    // Every mount point of this process's mount namespace except "/".
    static std::set<std::string> foreignMountPoints();
    // The mount points listed in /proc/self/mountinfo text, octal escapes decoded.
    static std::vector<std::string> parseMountInfo(std::string_view mountInfo);
    // One mountinfo field with the kernel's octal escapes ("\040" for a space) decoded.
    static std::string decodeMountInfoField(std::string_view field);

    DiskScanner();
    // For tests: a scanner with exactly these skip paths.
    explicit DiskScanner(std::set<std::string> skipPaths);

    DiskScanner(const DiskScanner&) = delete;
    DiskScanner& operator=(const DiskScanner&) = delete;

    // The node for the folder at `path` and, up to depth 10, its subtree. A root is scanned with
    // no parent, depth 0 and an optional display name.
    NodePtr scanDir(const std::string& path, const NodePtr& parent, int depth, std::optional<std::string> displayName);

    // One folder's subfolder names and file entries; a folder that cannot be opened gives
    // empty lists and is recorded by noteDenied.
    Listing list(const std::string& path);

    // Totals of a folder without nodes, walked on the calling thread.
    SizePair sizeOnly(const std::string& path);
    // Totals of a folder, its subfolders walked in parallel. Its own entries are not counted
    // in count() and bytes().
    SizePair totalSize(const std::string& path);

    // The `count` heaviest files below `path` (weight = max of the two sizes), heaviest first.
    std::vector<TopFile> topFiles(const std::string& path, std::size_t count);
    void walkForTopFiles(const std::string& path, int depth, TopFilesCollector& collector);

    // Records a folder that failed to open with EACCES or EPERM; other errors are ignored.
    void noteDenied(const std::string& path, int error);

    const std::set<std::string>& skipPaths() const { return m_skipPaths; }

    // Locked snapshots, one field at a time.
    std::int64_t count() const;
    std::int64_t bytes() const;
    std::int64_t deniedPermission() const;
    std::int64_t deniedProtected() const;
    std::vector<DeniedFolder> deniedFolders() const;
    bool isCancelled() const;
    void cancel();

    // Called with a folder's path just before it is listed, on the walking thread; set before
    // the walk. Tests use it to cancel at a chosen folder.
    std::function<void(const std::string& path)> folderHook;

    static constexpr std::size_t kMaxChildren = 150;
    static constexpr int kMaxDepth = 11;
    static constexpr std::size_t kMaxDeniedFolders = 2'000;

private:
    // A folder to open: by its path, or relative to its open parent folder by its entry name.
    struct FolderRef {
        const std::string& path;
        int parentFd = -1;
        const char* name = nullptr;
    };
    struct Subfolder {
        std::string path;
        const char* name; // points into the parent's listing
        FolderRef at(int parentFd) const { return { path, parentFd, name }; }
    };
    struct FolderFd {
        int fd = -1;
        FolderFd() = default;
        FolderFd(const FolderFd&) = delete;
        FolderFd& operator=(const FolderFd&) = delete;
        ~FolderFd() { reset(); }
        void reset();
    };

    // Opens the folder, recording a refusal; false when it cannot be opened.
    bool openFolder(const FolderRef& folder, FolderFd& handle);
    static Listing readFolder(int fd);
    std::vector<Subfolder> childFolders(const std::string& path, const Listing& listing) const;
    NodePtr scanFolder(
        const FolderRef& folder, const NodePtr& parent, int depth, std::optional<std::string> displayName);
    SizePair sizeOnlyAt(const FolderRef& folder);
    void walkTopFilesAt(const FolderRef& folder, int depth, TopFilesCollector& collector);

    void addCounts(std::int64_t entries, std::int64_t bytes);
    // Calls visit(i) for every subfolder index, in parallel when there are several; stops
    // starting new ones once the walk is cancelled.
    template<class Visit> void forEachSubfolder(std::size_t count, const Visit& visit);

    const std::set<std::string> m_skipPaths;

    mutable std::mutex lock;
    std::int64_t _count = 0;
    std::int64_t _bytes = 0;
    std::int64_t _deniedPermission = 0;
    std::int64_t _deniedProtected = 0;
    std::vector<DeniedFolder> _deniedFolders;
    bool _cancelled = false;
};

} // namespace vaskoro::core
