/*
 * Walks a folder tree with getdents64 and statx and builds a FileNode tree in which each folder
 * keeps only its heaviest children and folds the rest into one "more" node. scanDir enters
 * scanFolder, which lists a folder through openFolder and readFolder, filters subfolders against
 * the skip paths in childFolders, and recurses through forEachSubfolder in parallel. Below
 * kMaxDepth it switches to sizeOnlyAt, which sums sizes without building nodes. Every walk reports
 * into counters guarded by `lock` (entries, bytes, denials, the cancel flag), so other threads can
 * read progress or cancel while the walk runs. topFiles reuses the same listing and recursion to
 * feed a collector instead of building a tree.
 */
#include "DiskScanner.h"

#include "SizeMath.h"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <limits>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace vaskoro::core
{

namespace
{

// Saturates instead of wrapping: any value above INT64_MAX becomes INT64_MAX, so 2^64-1 gives
// 9223372036854775807 rather than a negative size.
std::int64_t clampToSize(std::uint64_t value)
{
    constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return static_cast<std::int64_t>(value > max ? max : value);
}

// Matches exactly "." and ".."; names such as ".x" or "..a" pass, because name[2] must be the
// terminator.
bool isDotOrDotDot(const char* name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// The entry's status relative to the open folder, never following a link.
bool statEntry(int folderFd, const char* name, struct statx& status)
{
    // AT_NO_AUTOMOUNT keeps the status call from mounting an automount point, and
    // AT_STATX_DONT_SYNC lets network filesystems answer from cached attributes. Only type, size
    // and block count are requested.
    constexpr int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC;
    return ::statx(folderFd, name, flags, STATX_TYPE | STATX_SIZE | STATX_BLOCKS, &status) == 0;
}

// Uses the 512-byte block count rather than stx_size, so a sparse file counts only what it
// occupies; 8 blocks give 4096 bytes.
std::int64_t allocatedBytes(const struct statx& status)
{
    // For a compressed file (STATX_ATTR_COMPRESSED) Linux already counts the compressed
    // allocation in stx_blocks, so blocks × 512 is its total allocated size as well.
    return multiplySizes(clampToSize(status.stx_blocks), 512);
}

// Entries seen and the file bytes among them, for the progress counters.
struct FileSums {
    // Allocated bytes (blocks × 512), summed over the listed files.
    std::int64_t onDisk = 0;
    // Apparent sizes (stx_size), summed over the same files.
    std::int64_t logical = 0;
};

// An empty list gives {0, 0}.
FileSums sumFiles(const std::vector<FileEntry>& files)
{
    FileSums sums;
    for (const auto& file : files) {
        sums.onDisk = addSizes(sums.onDisk, file.onDisk);
        sums.logical = addSizes(sums.logical, file.logical);
    }
    return sums;
}

// Counts every listed subfolder, skip paths included, unlike scanFolder, which counts only the
// subfolders childFolders keeps.
std::int64_t entryCount(const Listing& listing)
{
    return static_cast<std::int64_t>(listing.files.size() + listing.dirs.size());
}

} // namespace

// A function-local static, built on the first call and shared afterwards; the default constructor
// merges it with the live mount points.
const std::set<std::string>& DiskScanner::staticSkipPaths()
{
    // "/home" is not here: on Linux it holds the users' own folders, which a scan of "/" must
    // count. When it is a mount of its own it is skipped as a foreign mount point instead.
    static const std::set<std::string> paths { "/Volumes", "/dev", "/System/Volumes", "/.vol", "/Network", "/cores",
        "/net" };
    return paths;
}

// mountinfo writes some bytes in a path as a backslash and three octal digits, so
// "/mnt/my\040disk" decodes to "/mnt/my disk". A backslash not followed by three valid digits is
// copied as is.
std::string DiskScanner::decodeMountInfoField(std::string_view field)
{
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const auto digits = field.substr(i + 1, 3);
            // Three octal digits of one byte: "\4xx" and above are no escape the kernel writes.
            if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '7'; })
                && digits[0] <= '3') {
                // "\040" gives (0<<6)|(4<<3)|0 = 32, a space; the digits[0] <= '3' check caps the
                // value at 0377 = 255, one byte.
                out += static_cast<char>(((digits[0] - '0') << 6) | ((digits[1] - '0') << 3) | (digits[2] - '0'));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

// Takes the fifth space-separated field of each line and decodes it. For "36 35 98:0 /a /mnt/x rw"
// the result is "/mnt/x". A last line without a newline is still read, and lines with fewer fields
// are dropped.
std::vector<std::string> DiskScanner::parseMountInfo(std::string_view mountInfo)
{
    std::vector<std::string> points;
    std::size_t lineStart = 0;
    while (lineStart < mountInfo.size()) {
        auto lineEnd = mountInfo.find('\n', lineStart);
        if (lineEnd == std::string_view::npos)
            lineEnd = mountInfo.size();
        const auto line = mountInfo.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;

        // Fields: id, parent id, major:minor, root, mount point, …
        std::size_t fieldStart = 0;
        // Each find lands on a space and the increment steps past it, so after four spaces
        // fieldStart is at the first character of the mount point; fewer spaces leave npos.
        for (int field = 0; field < 4 && fieldStart != std::string_view::npos; ++field) {
            fieldStart = line.find(' ', fieldStart);
            if (fieldStart != std::string_view::npos)
                ++fieldStart;
        }
        // The second test drops a line that ends right after its fourth space.
        if (fieldStart == std::string_view::npos || fieldStart >= line.size())
            continue;
        const auto fieldEnd = line.find(' ', fieldStart);
        const auto mountPoint = line.substr(
            fieldStart, fieldEnd == std::string_view::npos ? std::string_view::npos : fieldEnd - fieldStart);
        if (!mountPoint.empty())
            points.push_back(decodeMountInfoField(mountPoint));
    }
    return points;
}

// Returns every mount point except "/" and "/System/Volumes/Data". When the file cannot be opened
// the set is empty and only the static list applies. The skip test in childFolders looks only at
// children, so a scan that starts at a mount point still walks it.
std::set<std::string> DiskScanner::foreignMountPoints()
{
    std::ifstream file("/proc/self/mountinfo");
    if (!file)
        return {};
    std::stringstream text;
    text << file.rdbuf();
    std::set<std::string> points;
    for (auto& point : parseMountInfo(text.str())) {
        if (point != "/" && point != "/System/Volumes/Data")
            points.insert(std::move(point));
    }
    return points;
}

// Mount points are read once, here; mounts made after construction are not skipped.
DiskScanner::DiskScanner()
    : DiskScanner([] {
        auto paths = foreignMountPoints();
        paths.insert(staticSkipPaths().begin(), staticSkipPaths().end());
        return paths;
    }())
{
}

DiskScanner::DiskScanner(std::set<std::string> skipPaths)
    : m_skipPaths(std::move(skipPaths))
{
}

// Each accessor takes the lock, so a progress thread reads a value that addCounts finished
// writing. deniedFolders returns a copy.
std::int64_t DiskScanner::count() const
{
    std::lock_guard guard(lock);
    return _count;
}

std::int64_t DiskScanner::bytes() const
{
    std::lock_guard guard(lock);
    return _bytes;
}

std::int64_t DiskScanner::deniedPermission() const
{
    std::lock_guard guard(lock);
    return _deniedPermission;
}

std::int64_t DiskScanner::deniedProtected() const
{
    std::lock_guard guard(lock);
    return _deniedProtected;
}

std::vector<DeniedFolder> DiskScanner::deniedFolders() const
{
    std::lock_guard guard(lock);
    return _deniedFolders;
}

bool DiskScanner::isCancelled() const
{
    std::lock_guard guard(lock);
    return _cancelled;
}

void DiskScanner::cancel()
{
    std::lock_guard guard(lock);
    _cancelled = true;
}

// Called once per listed folder, so progress advances a whole folder at a time.
void DiskScanner::addCounts(std::int64_t entries, std::int64_t fileBytes)
{
    std::lock_guard guard(lock);
    _count = addSizes(_count, entries);
    _bytes = addSizes(_bytes, fileBytes);
}

// Only EACCES and EPERM are recorded; other errors, such as a folder removed since it was listed,
// pass silently. The counters keep counting after the list reaches kMaxDeniedFolders.
void DiskScanner::noteDenied(const std::string& path, int error)
{
    if (error != EACCES && error != EPERM)
        return;
    std::lock_guard guard(lock);
    if (error == EACCES)
        ++_deniedPermission;
    else
        ++_deniedProtected;
    if (_deniedFolders.size() < kMaxDeniedFolders)
        _deniedFolders.push_back({ path, error == EACCES });
}

// Marks the descriptor -1 after closing it, so a second reset does nothing.
void DiskScanner::FolderFd::reset()
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// The hook runs before the open, also for folders that then fail. Without a parent descriptor (the
// root, list, totalSize) the full path is opened and links in it are followed, so the root may be
// given through a link.
bool DiskScanner::openFolder(const FolderRef& folder, FolderFd& handle)
{
    if (folderHook)
        folderHook(folder.path);
    constexpr int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    if (folder.parentFd >= 0) {
        // Relative to the open parent: the kernel resolves one name instead of the whole path.
        // The entry was listed as a folder, so a link put there since is not followed.
        handle.fd = ::openat(folder.parentFd, folder.name, flags | O_NOFOLLOW);
        if (handle.fd >= 0)
            return true;
        if (errno != EMFILE && errno != ENFILE) {
            noteDenied(folder.path, errno);
            return false;
        }
        // Out of descriptors (many open parents): the full path needs none held.
    }
    // Reached by the descriptor-exhaustion fallback as well; this open has no O_NOFOLLOW.
    handle.fd = ::open(folder.path.c_str(), flags);
    if (handle.fd < 0) {
        noteDenied(folder.path, errno);
        return false;
    }
    return true;
}

// The buffer is thread_local, so each worker thread reuses one 64 KiB buffer. A read error ends
// the listing with the entries read so far, and an entry whose statx fails is dropped.
Listing DiskScanner::readFolder(int fd)
{
    Listing listing;
    thread_local std::vector<char> buffer(64 * 1024);
    while (true) {
        const ssize_t got = ::getdents64(fd, buffer.data(), buffer.size());
        if (got <= 0)
            break;
        for (ssize_t offset = 0; offset < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer.data() + offset);
            offset += entry->d_reclen;
            // A link is skipped and a folder is taken on d_type alone, without a status call;
            // other types, DT_UNKNOWN included, go through statx below.
            if (entry->d_type == DT_LNK || isDotOrDotDot(entry->d_name))
                continue;
            if (entry->d_type == DT_DIR) {
                listing.dirs.emplace_back(entry->d_name);
                continue;
            }
            struct statx status {
            };
            if (!statEntry(fd, entry->d_name, status))
                continue;
            const auto type = status.stx_mode & S_IFMT;
            if (type == S_IFLNK)
                continue;
            if (type == S_IFDIR) {
                listing.dirs.emplace_back(entry->d_name);
                continue;
            }
            listing.files.push_back({ entry->d_name, allocatedBytes(status), clampToSize(status.stx_size) });
        }
    }
    return listing;
}

// A one-off listing by full path: denials are recorded, but the entry counters are not.
Listing DiskScanner::list(const std::string& path)
{
    FolderFd handle;
    return openFolder({ path }, handle) ? readFolder(handle.fd) : Listing();
}

// A child is skipped only when its full path equals a skip path exactly.
std::vector<DiskScanner::Subfolder> DiskScanner::childFolders(const std::string& path, const Listing& listing) const
{
    std::vector<Subfolder> subfolders;
    subfolders.reserve(listing.dirs.size());
    for (const auto& name : listing.dirs) {
        auto child = childPath(path, name);
        if (!m_skipPaths.contains(child))
            subfolders.push_back({ std::move(child), name.c_str() });
    }
    return subfolders;
}

namespace
{

// A retained child: a built subfolder or a file entry, with the scanner's ordering key.
struct Candidate {
    // The larger of on-disk and logical size.
    std::int64_t key;
    bool isFolder;
    // Index into subfolders when isFolder is set, into listing.files otherwise.
    std::size_t index;
};

// Compares keys only, so stable_sort keeps the earlier candidate first on equal keys.
bool heavierFirst(const Candidate& a, const Candidate& b)
{
    return a.key > b.key;
}

} // namespace

NodePtr DiskScanner::scanDir(
    const std::string& path, const NodePtr& parent, int depth, std::optional<std::string> displayName)
{
    return scanFolder({ path }, parent, depth, std::move(displayName));
}

// Unreadable folders become childless nodes of size 0. A cancelled scan returns the folder node
// without setting its sizes; at kMaxDepth the node gets sizes but no children.
NodePtr DiskScanner::scanFolder(
    const FolderRef& folder, const NodePtr& parent, int depth, std::optional<std::string> displayName)
{
    const std::string& path = folder.path;
    const auto folderPath = std::make_shared<const std::string>(path);
    NodePtr node = FileNode::createFolder(folderPath, parent, std::move(displayName));
    if (isCancelled())
        return node;
    if (depth >= kMaxDepth) {
        const SizePair totals = sizeOnlyAt(folder);
        node->setSizes(totals.onDisk, totals.logical);
        return node;
    }

    // The folder stays open while its subfolders are walked, which open relative to it.
    FolderFd handle;
    Listing listing = openFolder(folder, handle) ? readFolder(handle.fd) : Listing();
    const std::vector<Subfolder> subfolderPaths = childFolders(path, listing);
    const FileSums fileSums = sumFiles(listing.files);
    // Files plus the subfolders that survived the skip paths.
    const std::size_t entries = listing.files.size() + subfolderPaths.size();
    addCounts(static_cast<std::int64_t>(entries), fileSums.onDisk);

    // Results by index, so the order is the listing order whatever the thread timing.
    std::vector<NodePtr> subfolders(subfolderPaths.size());
    forEachSubfolder(subfolderPaths.size(), [&](std::size_t i) {
        // Subfolders are opened relative to handle.fd, which is why the handle is reset only after
        // every iteration has returned.
        subfolders[i] = scanFolder(subfolderPaths[i].at(handle.fd), node, depth + 1, std::nullopt);
    });
    handle.reset();

    std::int64_t totalOnDisk = fileSums.onDisk;
    std::int64_t totalLogical = fileSums.logical;
    std::vector<Candidate> candidates;
    for (std::size_t i = 0; i < subfolders.size(); ++i) {
        // A slot is empty only when its iteration was skipped after a cancel.
        if (!subfolders[i])
            continue;
        totalOnDisk = addSizes(totalOnDisk, subfolders[i]->onDisk());
        totalLogical = addSizes(totalLogical, subfolders[i]->logical());
        // Empty subfolders are not candidates; they count towards restCount but add nothing to the
        // rest sizes.
        if (subfolders[i]->largerSize() >= 1)
            candidates.push_back({ subfolders[i]->largerSize(), true, i });
    }

    // The heaviest non-empty files, heaviest first, ties in listing order.
    auto& files = listing.files;
    std::vector<Candidate> fileCandidates;
    fileCandidates.reserve(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::int64_t key = std::max(files[i].onDisk, files[i].logical);
        if (key > 0)
            fileCandidates.push_back({ key, false, i });
    }
    // At most kMaxChildren children survive, so only that many files are sorted. The index
    // tie-break gives partial_sort, which is not stable, a fixed order.
    const auto fileLimit = std::min(fileCandidates.size(), kMaxChildren);
    std::partial_sort(fileCandidates.begin(), fileCandidates.begin() + static_cast<std::ptrdiff_t>(fileLimit),
        fileCandidates.end(),
        [](const Candidate& a, const Candidate& b) { return a.key != b.key ? a.key > b.key : a.index < b.index; });
    candidates.insert(
        candidates.end(), fileCandidates.begin(), fileCandidates.begin() + static_cast<std::ptrdiff_t>(fileLimit));

    // Folder candidates were pushed first, so on equal keys a folder stays ahead of a file.
    std::stable_sort(candidates.begin(), candidates.end(), heavierFirst);
    if (candidates.size() > kMaxChildren)
        candidates.resize(kMaxChildren);

    auto& children = node->children();
    children.reserve(candidates.size() + 1);
    std::int64_t keptOnDisk = 0;
    std::int64_t keptLogical = 0;
    for (const auto& candidate : candidates) {
        NodePtr child;
        if (candidate.isFolder) {
            child = std::move(subfolders[candidate.index]);
        } else {
            auto& file = files[candidate.index];
            // Moving the name out is possible because listing.files is not read after this loop.
            child = FileNode::createFile(folderPath, std::move(file.name), node);
            child->setSizes(file.onDisk, file.logical);
        }
        keptOnDisk = addSizes(keptOnDisk, child->onDisk());
        keptLogical = addSizes(keptLogical, child->logical());
        children.push_back(std::move(child));
    }

    const std::int64_t restOnDisk = subtractSizes(totalOnDisk, keptOnDisk);
    const std::int64_t restLogical = subtractSizes(totalLogical, keptLogical);
    // Everything not kept, zero-size files and empty folders included: with 10 entries and 4 kept,
    // restCount is 6.
    const auto restCount = static_cast<std::int64_t>(entries - children.size());
    // A folder holding only empty files gets no rest node, since both rest sizes are 0.
    if ((restOnDisk > 0 || restLogical > 0) && restCount > 0) {
        NodePtr rest = FileNode::createMore(folderPath, restCount, node);
        rest->setSizes(std::max<std::int64_t>(restOnDisk, 0), std::max<std::int64_t>(restLogical, 0));
        // Children are already ordered: insert the rest after every heavier-or-equal child.
        const auto position = std::upper_bound(children.begin(), children.end(), rest->largerSize(),
            [](std::int64_t key, const NodePtr& child) { return key > child->largerSize(); });
        children.insert(position, std::move(rest));
    }

    node->setSizes(totalOnDisk, totalLogical);
    return node;
}

SizePair DiskScanner::sizeOnly(const std::string& path)
{
    return sizeOnlyAt({ path });
}

// Lists, counts and recurses like scanFolder but allocates no nodes; a cancelled walk returns a
// default SizePair.
SizePair DiskScanner::sizeOnlyAt(const FolderRef& folder)
{
    if (isCancelled())
        return {};
    FolderFd handle;
    const Listing listing = openFolder(folder, handle) ? readFolder(handle.fd) : Listing();
    const FileSums fileSums = sumFiles(listing.files);
    addCounts(entryCount(listing), fileSums.onDisk);
    const std::vector<Subfolder> subfolderPaths = childFolders(folder.path, listing);
    std::vector<SizePair> results(subfolderPaths.size());
    forEachSubfolder(
        subfolderPaths.size(), [&](std::size_t i) { results[i] = sizeOnlyAt(subfolderPaths[i].at(handle.fd)); });
    SizePair totals { fileSums.onDisk, fileSums.logical };
    for (const auto& sub : results) {
        totals.onDisk = addSizes(totals.onDisk, sub.onDisk);
        totals.logical = addSizes(totals.logical, sub.logical);
    }
    return totals;
}

// Adds no entry count for the top folder itself, and runs parallel_for directly even for one
// subfolder; sizeOnlyAt still checks the cancel flag.
SizePair DiskScanner::totalSize(const std::string& path)
{
    FolderFd handle;
    const Listing listing = openFolder({ path }, handle) ? readFolder(handle.fd) : Listing();
    const FileSums fileSums = sumFiles(listing.files);
    const std::vector<Subfolder> subfolderPaths = childFolders(path, listing);
    std::vector<SizePair> results(subfolderPaths.size());
    tbb::parallel_for(std::size_t { 0 }, subfolderPaths.size(),
        [&](std::size_t i) { results[i] = sizeOnlyAt(subfolderPaths[i].at(handle.fd)); });
    SizePair totals { fileSums.onDisk, fileSums.logical };
    for (const auto& sub : results) {
        totals.onDisk = addSizes(totals.onDisk, sub.onDisk);
        totals.logical = addSizes(totals.logical, sub.logical);
    }
    return totals;
}

std::vector<TopFile> DiskScanner::topFiles(const std::string& path, std::size_t count)
{
    TopFilesCollector collector(count);
    walkForTopFiles(path, 0, collector);
    return collector.sorted();
}

void DiskScanner::walkForTopFiles(const std::string& path, int depth, TopFilesCollector& collector)
{
    walkTopFilesAt({ path }, depth, collector);
}

// rejects screens a file by size before its full path string is built for consider.
void DiskScanner::walkTopFilesAt(const FolderRef& folder, int depth, TopFilesCollector& collector)
{
    if (isCancelled())
        return;
    const std::string& path = folder.path;
    FolderFd handle;
    const Listing listing = openFolder(folder, handle) ? readFolder(handle.fd) : Listing();
    std::int64_t fileBytes = 0;
    for (const auto& file : listing.files) {
        fileBytes = addSizes(fileBytes, file.onDisk);
        if (!collector.rejects(std::max(file.onDisk, file.logical)))
            collector.consider(childPath(path, file.name), file.onDisk, file.logical);
    }
    addCounts(entryCount(listing), fileBytes);

    const std::vector<Subfolder> subfolderPaths = childFolders(path, listing);
    forEachSubfolder(subfolderPaths.size(),
        [&](std::size_t i) { walkTopFilesAt(subfolderPaths[i].at(handle.fd), depth + 1, collector); });
}

template<class Visit> void DiskScanner::forEachSubfolder(std::size_t count, const Visit& visit)
{
    // Every level runs its subfolders as parallel iterations, not just the upper ones: one
    // large subtree deep down would otherwise be walked by one thread while the other idles.
    // Results go by index and every walk checks the cancel flag first, so the tree, the
    // counters and cancellation are the same as in a walk one folder after the other.
    if (count >= 2) {
        tbb::parallel_for(std::size_t { 0 }, count, [&](std::size_t i) {
            if (!isCancelled())
                visit(i);
        });
        return;
    }
    // Zero or one subfolder runs inline on the calling thread; the cancel check still comes before
    // the visit.
    for (std::size_t i = 0; i < count; ++i) {
        if (isCancelled())
            return;
        visit(i);
    }
}

} // namespace vaskoro::core
