#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vaskoro::core
{

struct NodeDTO;

// Which of a node's two sizes is shown.
enum class SizeMode : std::uint8_t { logical, onDisk };

std::string_view rawValue(SizeMode mode);
std::optional<SizeMode> sizeModeFromRaw(std::string_view raw);

// Kind of a synthetic node.
struct SpecialKind {
    enum class Kind : std::uint8_t { more = 1, free = 2, small = 3 };

    Kind kind = Kind::more;
    std::int64_t count = 0; // entries folded into a `more` node; 0 for the other kinds

    static SpecialKind more(std::int64_t n) { return { Kind::more, n }; }
    static SpecialKind free() { return { Kind::free, 0 }; }
    static SpecialKind small() { return { Kind::small, 0 }; }

    bool operator==(const SpecialKind&) const = default;
};

// The two sizes of a folder carried without its tree.
struct SizePair {
    std::int64_t onDisk = 0;
    std::int64_t logical = 0;

    // "Größe: %@ (%@ auf dem Volume)" in the current language: logical size first.
    std::string finderText() const;

    bool operator==(const SizePair&) const = default;
};

// A folder the scan could not open: EACCES (isPermission) or EPERM.
struct DeniedFolder {
    std::string path;
    bool isPermission = false;

    bool operator==(const DeniedFolder&) const = default;
};

// Random version-4 UUID from a per-thread generator seeded once from the system.
struct Uuid {
    std::uint64_t high = 0;
    std::uint64_t low = 0;

    static Uuid generate();
    std::string toString() const;

    bool operator==(const Uuid&) const = default;
};

// "/name" below "/", "parent/name" everywhere else.
std::string childPath(std::string_view parent, std::string_view name);
// The text after the last "/"; empty for "/" and for paths ending in "/".
std::string_view lastPathComponent(std::string_view path);

class FileNode;
using NodePtr = std::shared_ptr<FileNode>;

// One node of a scanned tree. Nodes are shared and compared by identity; children are owned,
// the parent link is weak. A tree is built on one background thread and afterwards read and
// changed on the main thread only; FileNode itself has no lock.
//
// The path is stored as a folder path shared by a folder and its file children plus an
// optional last component, so that a million nodes do not each carry a full path copy.
class FileNode
{
    struct Private {
        explicit Private() = default;
    };

public:
    // A node with a new id, sizes 0 and no children. The display name, when given, becomes
    // the base name; otherwise the last path component, or the whole path for "/".
    // `isAggregate` is stored as true whenever `special` is set. The caller appends the node
    // to the parent's children itself.
    static NodePtr create(std::string path, bool isDirectory, const NodePtr& parent = nullptr,
        std::optional<std::string> displayName = std::nullopt, bool isAggregate = false,
        std::optional<SpecialKind> special = std::nullopt);

    // Fast forms for the scanner. `folderPath` is shared with the node's file children.
    static NodePtr createFolder(
        std::shared_ptr<const std::string> folderPath, const NodePtr& parent, std::optional<std::string> displayName);
    static NodePtr createFile(std::shared_ptr<const std::string> parentPath, std::string name, const NodePtr& parent);
    static NodePtr createMore(std::shared_ptr<const std::string> folderPath, std::int64_t count, const NodePtr& parent);

    FileNode(Private, std::shared_ptr<const std::string> dir, std::string leaf, bool isDirectory, bool isAggregate);
    ~FileNode();
    FileNode(const FileNode&) = delete;
    FileNode& operator=(const FileNode&) = delete;

    // The process-wide size mode read by every sort, layout and label. Written on the main thread.
    static SizeMode sizeMode() { return s_sizeMode.load(std::memory_order_relaxed); }
    static void setSizeMode(SizeMode mode) { s_sizeMode.store(mode, std::memory_order_relaxed); }

    const Uuid& id() const { return m_id; }
    std::string path() const;
    // The folder path this node's path is formed from: its own path for folders and synthetic nodes.
    const std::shared_ptr<const std::string>& sharedFolderPath() const { return m_dir; }
    // The entry name joined to sharedFolderPath() to form the path; empty when that is the path.
    const std::string& leaf() const { return m_leaf; }
    std::string baseName() const;
    // The base name, or the translated text of a synthetic node.
    std::string name() const;
    // The display name given at creation, if any.
    std::optional<std::string> displayName() const;

    bool isDirectory() const { return m_isDirectory; }
    bool isAggregate() const { return m_isAggregate; }
    std::optional<SpecialKind> special() const;

    std::int64_t onDisk() const { return m_onDisk; }
    std::int64_t logical() const { return m_logical; }
    void setOnDisk(std::int64_t bytes) { m_onDisk = bytes; }
    void setLogical(std::int64_t bytes) { m_logical = bytes; }
    void setSizes(std::int64_t onDiskBytes, std::int64_t logicalBytes)
    {
        m_onDisk = onDiskBytes;
        m_logical = logicalBytes;
    }
    SizePair sizes() const { return { m_onDisk, m_logical }; }
    // The size in the current size mode.
    std::int64_t size() const { return sizeMode() == SizeMode::onDisk ? m_onDisk : m_logical; }
    // max(onDisk, logical): the key the scanner orders by.
    std::int64_t largerSize() const { return m_onDisk > m_logical ? m_onDisk : m_logical; }

    const std::vector<NodePtr>& children() const { return m_children; }
    std::vector<NodePtr>& children() { return m_children; }

    NodePtr parent() const { return m_parent.lock(); }
    void setParent(const NodePtr& parent) { m_parent = parent; }

    // Drive roots only.
    std::optional<std::int64_t> freeSpace() const;
    void setFreeSpace(std::optional<std::int64_t> bytes);
    NodePtr freeNode() const;
    void setFreeNode(NodePtr node);
    std::optional<std::int64_t> hiddenSpace() const;
    void setHiddenSpace(std::optional<std::int64_t> bytes);
    // The smaller-items node a diagram folds small children into.
    NodePtr smallBucket() const;
    void setSmallBucket(NodePtr node);

    // Sorts children by size in the current mode, largest first (stable), then recurses into
    // folder children. Sizes are untouched.
    void resortChildren();

    // Detaches this node after its item was moved away: removes it from the parent's children,
    // subtracts its sizes from every ancestor and clears the parent link. No-op without parent.
    void removeFromParent();

    NodeDTO toDTO() const;
    // Builds a node and its whole subtree from a record; every node gets a new id.
    static NodePtr fromDTO(const NodeDTO& dto, const NodePtr& parent);
    // A node from a record's own fields (its `c` is not read) that adopts `children`.
    static NodePtr assemble(const NodeDTO& record, std::vector<NodePtr> children);

private:
    struct Extras;
    Extras& extras();

    static inline std::atomic<SizeMode> s_sizeMode { SizeMode::logical };

    Uuid m_id;
    std::shared_ptr<const std::string> m_dir;
    std::string m_leaf; // empty: the path is m_dir itself
    std::unique_ptr<Extras> m_extras; // rare fields: display name, special kind, drive-root data, bucket
    std::int64_t m_onDisk = 0;
    std::int64_t m_logical = 0;
    std::vector<NodePtr> m_children;
    std::weak_ptr<FileNode> m_parent;
    bool m_isDirectory = false;
    bool m_isAggregate = false;
};

} // namespace vaskoro::core
