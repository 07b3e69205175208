/*
 * Implements FileNode and the small value helpers declared beside it: UUIDs from a per-thread
 * xoshiro256** generator whose four state words are filled by splitMix64, the size-mode names, and
 * path joining. A node's path is a shared folder string plus an optional leaf name joined on
 * demand, and fields that few nodes use sit in an Extras block allocated on first write. The
 * scanner builds trees through the create* factories. Afterwards resortChildren reorders a subtree
 * by the current size mode, and removeFromParent detaches a node and takes its sizes off every
 * ancestor.
 */
#include "FileNode.h"

#include "ScanSerialization.h"
#include "SizeMath.h"
#include "l10n/Formatters.h"
#include "l10n/L10n.h"

#include <algorithm>
#include <cstdio>
#include <random>

namespace vaskoro::core
{

// Allocated only by extras(), which every setter calls; each getter checks m_extras first, so a
// node without rare fields carries one null pointer.
struct FileNode::Extras {
    std::optional<std::string> displayName;
    std::optional<SpecialKind> special;
    std::optional<std::int64_t> freeSpace;
    NodePtr freeNode;
    std::optional<std::int64_t> hiddenSpace;
    NodePtr smallBucket;
};

namespace
{

// Advances the caller's state by a fixed step and mixes the result; calling it four times on one
// seed therefore yields four different state words.
std::uint64_t splitMix64(std::uint64_t& state)
{
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// xoshiro256** seeded once per thread from the system; a node id needs uniqueness, not secrecy.
class UuidGenerator
{
public:
    UuidGenerator()
    {
        std::random_device device;
        // Combines two draws into one 64-bit seed, the first draw in the upper half.
        std::uint64_t seed = (std::uint64_t { device() } << 32) ^ device();
        for (auto& word : m_state)
            word = splitMix64(seed);
    }

    std::uint64_t next()
    {
        // The output is taken from state word 1 before the state is advanced.
        const std::uint64_t result = rotl(m_state[1] * 5, 7) * 9;
        const std::uint64_t t = m_state[1] << 17;
        m_state[2] ^= m_state[0];
        m_state[3] ^= m_state[1];
        m_state[1] ^= m_state[2];
        m_state[0] ^= m_state[3];
        m_state[2] ^= t;
        m_state[3] = rotl(m_state[3], 45);
        return result;
    }

private:
    // k is 7 or 45 here, never 0, so the right shift by 64 - k stays below 64.
    static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    std::uint64_t m_state[4] {};
};

} // namespace

Uuid Uuid::generate()
{
    // thread_local: each thread seeds its own generator on first use, so threads creating nodes in
    // parallel share no state and need no lock.
    thread_local UuidGenerator generator;
    Uuid uuid { generator.next(), generator.next() };
    // Bits 12-15 of high form the first digit of toString's third group, so that group always
    // starts with "4".
    uuid.high = (uuid.high & ~0xF000ULL) | 0x4000ULL; // version 4
    // The top two bits of low become 10, so toString's fourth group starts with 8, 9, A or B.
    uuid.low = (uuid.low & ~(0xC000ULL << 48)) | (0x8000ULL << 48); // RFC 4122 variant
    return uuid;
}

std::string Uuid::toString() const
{
    // Eight, four, four, four and twelve hex digits plus four dashes make 36 characters, plus the
    // terminator.
    char text[37];
    std::snprintf(text, sizeof text, "%08llX-%04llX-%04llX-%04llX-%012llX", static_cast<unsigned long long>(high >> 32),
        static_cast<unsigned long long>((high >> 16) & 0xFFFF), static_cast<unsigned long long>(high & 0xFFFF),
        static_cast<unsigned long long>(low >> 48), static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFULL));
    return text;
}

std::string_view rawValue(SizeMode mode)
{
    return mode == SizeMode::onDisk ? "onDisk" : "logical";
}

// Exact, case-sensitive match; any other text gives nullopt.
std::optional<SizeMode> sizeModeFromRaw(std::string_view raw)
{
    if (raw == "logical")
        return SizeMode::logical;
    if (raw == "onDisk")
        return SizeMode::onDisk;
    return std::nullopt;
}

std::string SizePair::finderText() const
{
    return l10n::L10n::format(
        "Größe: %@ (%@ auf dem Volume)", { l10n::formatBytes(logical), l10n::formatBytes(onDisk) });
}

// Example: ("/", "usr") gives "/usr" and ("/usr", "lib") gives "/usr/lib".
std::string childPath(std::string_view parent, std::string_view name)
{
    std::string path;
    if (parent == "/") {
        path.reserve(name.size() + 1);
        path += '/';
    } else {
        path.reserve(parent.size() + name.size() + 1);
        path += parent;
        path += '/';
    }
    path += name;
    return path;
}

std::string_view lastPathComponent(std::string_view path)
{
    // Example: "/usr/lib" gives "lib", "/" gives "", and "name" with no slash gives the whole
    // "name".
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

FileNode::FileNode(
    Private, std::shared_ptr<const std::string> dir, std::string leaf, bool isDirectory, bool isAggregate)
    : m_id(Uuid::generate())
    , m_dir(std::move(dir))
    , m_leaf(std::move(leaf))
    , m_isDirectory(isDirectory)
    , m_isAggregate(isAggregate)
{
}

FileNode::~FileNode() = default;

NodePtr FileNode::create(std::string path, bool isDirectory, const NodePtr& parent,
    std::optional<std::string> displayName, bool isAggregate, std::optional<SpecialKind> special)
{
    // The leaf stays empty, so the whole path lives in m_dir; unlike createFile, the string is
    // shared with no sibling.
    auto node = std::make_shared<FileNode>(Private(), std::make_shared<const std::string>(std::move(path)),
        std::string(), isDirectory, isAggregate || special.has_value());
    node->m_parent = parent;
    // A special kind wins over a display name, which is then dropped, because name() shows the
    // kind's text instead.
    if (special)
        node->extras().special = special;
    else if (displayName)
        node->extras().displayName = std::move(displayName);
    return node;
}

NodePtr FileNode::createFolder(
    std::shared_ptr<const std::string> folderPath, const NodePtr& parent, std::optional<std::string> displayName)
{
    auto node = std::make_shared<FileNode>(Private(), std::move(folderPath), std::string(), true, false);
    node->m_parent = parent;
    if (displayName)
        node->extras().displayName = std::move(displayName);
    return node;
}

NodePtr FileNode::createFile(std::shared_ptr<const std::string> parentPath, std::string name, const NodePtr& parent)
{
    // The parent's folder string is shared and the name is joined only in path(): "/a" and "b.txt"
    // give "/a/b.txt".
    auto node = std::make_shared<FileNode>(Private(), std::move(parentPath), std::move(name), false, false);
    node->m_parent = parent;
    return node;
}

NodePtr FileNode::createMore(std::shared_ptr<const std::string> folderPath, std::int64_t count, const NodePtr& parent)
{
    // A "more" node is not a directory but is an aggregate, and its path is the folder's own path.
    auto node = std::make_shared<FileNode>(Private(), std::move(folderPath), std::string(), false, true);
    node->m_parent = parent;
    node->extras().special = SpecialKind::more(count);
    return node;
}

FileNode::Extras& FileNode::extras()
{
    if (!m_extras)
        m_extras = std::make_unique<Extras>();
    return *m_extras;
}

std::string FileNode::path() const
{
    // Builds a new string on each call whenever a leaf is set.
    return m_leaf.empty() ? *m_dir : childPath(*m_dir, m_leaf);
}

std::optional<std::string> FileNode::displayName() const
{
    return m_extras ? m_extras->displayName : std::nullopt;
}

// Order: display name, then leaf, then the last component of m_dir, then m_dir itself when that
// component is empty, so "/" names itself.
std::string FileNode::baseName() const
{
    if (m_extras && m_extras->displayName)
        return *m_extras->displayName;
    if (!m_leaf.empty())
        return m_leaf;
    const auto component = lastPathComponent(*m_dir);
    return component.empty() ? *m_dir : std::string(component);
}

std::optional<SpecialKind> FileNode::special() const
{
    return m_extras ? m_extras->special : std::nullopt;
}

std::string FileNode::name() const
{
    const auto kind = special();
    if (!kind)
        return baseName();
    switch (kind->kind) {
    case SpecialKind::Kind::free:
        return l10n::L10n::translate("Leerer Platz");
    case SpecialKind::Kind::small:
        return l10n::L10n::translate("Kleinere Objekte");
    case SpecialKind::Kind::more:
        break;
    }
    // Only the `more` kind reaches this line; its count is substituted as decimal, 37 giving
    // "(37)".
    return l10n::L10n::format("Weitere Objekte (%d)", { std::to_string(kind->count) });
}

std::optional<std::int64_t> FileNode::freeSpace() const
{
    return m_extras ? m_extras->freeSpace : std::nullopt;
}

void FileNode::setFreeSpace(std::optional<std::int64_t> bytes)
{
    extras().freeSpace = bytes;
}

NodePtr FileNode::freeNode() const
{
    return m_extras ? m_extras->freeNode : nullptr;
}

void FileNode::setFreeNode(NodePtr node)
{
    extras().freeNode = std::move(node);
}

std::optional<std::int64_t> FileNode::hiddenSpace() const
{
    return m_extras ? m_extras->hiddenSpace : std::nullopt;
}

void FileNode::setHiddenSpace(std::optional<std::int64_t> bytes)
{
    extras().hiddenSpace = bytes;
}

NodePtr FileNode::smallBucket() const
{
    return m_extras ? m_extras->smallBucket : nullptr;
}

void FileNode::setSmallBucket(NodePtr node)
{
    extras().smallBucket = std::move(node);
}

void FileNode::resortChildren()
{
    // Sizes of siblings are read once per comparison through the current mode, which is
    // fixed for the duration of the sort (main thread).
    const bool byOnDisk = sizeMode() == SizeMode::onDisk;
    // Stable, so siblings of equal size keep their previous order; a descending comparator puts
    // the largest first.
    std::stable_sort(m_children.begin(), m_children.end(), [byOnDisk](const NodePtr& a, const NodePtr& b) {
        return byOnDisk ? a->m_onDisk > b->m_onDisk : a->m_logical > b->m_logical;
    });
    // Recursion goes as deep as the tree; file children are skipped because they have no children
    // of their own.
    for (const auto& child : m_children) {
        if (child->m_isDirectory)
            child->resortChildren();
    }
}

void FileNode::removeFromParent()
{
    const NodePtr parentNode = m_parent.lock();
    if (!parentNode)
        return;
    auto& siblings = parentNode->m_children;
    // The parent may hold the only reference to this node: keep it alive until we are done.
    NodePtr self;
    // The copy held in `self` keeps this node alive past the erase, which may drop the last owning
    // reference while this method still runs.
    if (const auto it = std::find_if(
            siblings.begin(), siblings.end(), [this](const NodePtr& sibling) { return sibling.get() == this; });
        it != siblings.end())
        self = *it;
    // Removes every entry that points to this node, not just the first.
    std::erase_if(siblings, [this](const NodePtr& sibling) { return sibling.get() == this; });
    // Walks the weak parent links up to the root; each ancestor loses this node's two sizes.
    for (NodePtr ancestor = parentNode; ancestor; ancestor = ancestor->m_parent.lock()) {
        ancestor->m_onDisk = subtractSizes(ancestor->m_onDisk, m_onDisk);
        ancestor->m_logical = subtractSizes(ancestor->m_logical, m_logical);
    }
    m_parent.reset();
}

} // namespace vaskoro::core
