/*
 * Shared helpers for the nested layouts. items selects and orders one level's pieces, and
 * threshold sets the size below which children are folded. LevelColors hands out colour identity
 * and position item by item, and SmallObjects::bucket keeps one reusable synthetic node per
 * parent. Selecting items writes that bucket into the parent, so a layout pass changes the tree.
 * LevelColors accumulates a running offset, so next must see every item of a level once, in
 * placement order.
 */
#include "LayoutSupport.h"

#include "core/SizeMath.h"

#include <algorithm>

namespace vaskoro::diagrams
{

std::vector<LayoutItem> LayoutSupport::items(FileNode& parent, std::int64_t threshold, const NodePtr& free)
{
    std::vector<LayoutItem> list;
    list.reserve(parent.children().size() + 2);
    std::int64_t smallSum = 0;
    for (const auto& child : parent.children()) {
        const std::int64_t size = child->size();
        // Aggregates are folded whatever their size. With any threshold of at least 1, a child of
        // size 0 or less is also folded here, so the check below only acts for a threshold of 0 or
        // less.
        if (child->isAggregate() || size < threshold) {
            smallSum = core::addSizes(smallSum, size);
            continue;
        }
        if (size <= 0)
            continue;
        list.push_back({ child, size, ItemKind::regular });
    }
    // When nothing is folded the bucket is not touched, so an existing bucket keeps its previous
    // sizes.
    if (smallSum > 0)
        list.push_back({ SmallObjects::bucket(parent, smallSum), smallSum, ItemKind::smallObjects });
    if (free && free->size() > 0)
        list.push_back({ free, free->size(), ItemKind::freeSpace });
    // Stable, so equal sizes keep their insertion order: children in stored order, then the
    // bucket, then the free space.
    std::stable_sort(
        list.begin(), list.end(), [](const LayoutItem& a, const LayoutItem& b) { return a.size > b.size; });
    return list;
}

std::int64_t LayoutSupport::threshold(std::int64_t total)
{
    // Example: 150 gives 1, 1,000,000 gives 5,000, and 5,000,000,000 gives 25,000,000, which is
    // capped to 10,000,000.
    if (total < 200)
        return 1;
    return std::min(total / 200, kMaxThreshold);
}

NodePtr LayoutSupport::freeNode(const FileNode& root)
{
    return root.parent() ? nullptr : root.freeNode();
}

std::uint64_t LayoutSupport::hash(std::string_view text)
{
    std::uint64_t value = 0xcbf29ce484222325ULL;
    for (const char c : text) {
        // Widening through unsigned char keeps bytes of 0x80 and above from sign-extending; the
        // xor before the multiply is the FNV-1a order.
        value ^= static_cast<unsigned char>(c);
        value *= 0x100000001b3ULL;
    }
    return value;
}

// A level total below 2 becomes a scale of 1, so an empty level divides by 1 instead of 0.
LevelColors::LevelColors(int depth, int inheritedColor, ColorExtent extent, double levelTotal)
    : m_depth(depth)
    , m_inheritedColor(inheritedColor)
    , m_extent(extent)
    , m_scale(levelTotal < 2 ? 1.0 : levelTotal)
{
}

LevelColors::Piece LevelColors::next(const LayoutItem& item)
{
    const double size = static_cast<double>(item.size);
    const double span = m_extent.r1 - m_extent.r0;
    Piece piece;
    // Example: extent [0, 1], scale 100 and items of 60 and 40 give the pieces [0, 0.6] and [0.6,
    // 1].
    piece.start = m_extent.r0 + span * m_before / m_scale;
    piece.end = m_extent.r0 + span * (m_before + size) / m_scale;
    m_before += size;
    switch (item.kind) {
    case ItemKind::smallObjects:
        piece.colorIndex = kSmallObjectsColor;
        break;
    case ItemKind::freeSpace:
        piece.colorIndex = kFreeSpaceColor;
        break;
    case ItemKind::regular:
        // Only regular depth-1 items consume slots, so buckets and free space leave no gap in the
        // slot numbering.
        piece.colorIndex = m_depth == 1 ? m_counter++ : m_inheritedColor;
        break;
    }
    if (m_depth >= 2) {
        // Children of a large top-level piece fan out over a wider band around its hue.
        const double spread = 0.15 + 0.5 * m_extent.topShare;
        // Example: topShare 0.5 gives a spread of 0.4; a piece centred at 0.75 shifts by 0.1, and
        // one centred at 0.5 does not shift at all.
        piece.hueShift = spread * ((piece.start + piece.end) / 2 - 0.5);
    }
    return piece;
}

ColorExtent LevelColors::childExtent(const Piece& piece, double itemSize, double focusSize) const
{
    // A depth-1 item becomes the full extent [0, 1] for its own children, with topShare set to its
    // share of the displayed root; deeper items pass on their own sub-extent unchanged.
    if (m_depth == 1)
        return { 0, 1, itemSize / focusSize };
    return { piece.start, piece.end, m_extent.topShare };
}

NodePtr SmallObjects::bucket(FileNode& parent, std::int64_t size)
{
    NodePtr node = parent.smallBucket();
    if (!node) {
        // Created with the parent's path and stored in the parent, so later layouts reuse this
        // same node.
        node = FileNode::create(parent.path(), false, nullptr, std::nullopt, true, core::SpecialKind::small());
        parent.setSmallBucket(node);
    }
    // Both sizes are overwritten on every call, including for a reused bucket.
    node->setSizes(size, size);
    return node;
}

} // namespace vaskoro::diagrams
