#pragma once

#include "core/FileNode.h"

#include <cstdint>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vaskoro::diagrams
{

using core::FileNode;
using core::NodePtr;

// What an item of one level stands for.
enum class ItemKind { regular = 0, smallObjects = 1, freeSpace = 2 };

// One child selected for drawing at one level.
struct LayoutItem {
    NodePtr node; // the child, the small-objects bucket or the free-space node
    std::int64_t size = 0; // the bucket's size is the sum folded into it
    ItemKind kind = ItemKind::regular;
};

// Colour indices of the synthetic pieces; 0, 1, 2, … are palette slots.
inline constexpr int kSmallObjectsColor = -2;
inline constexpr int kFreeSpaceColor = -3;

// The colour identity of one drawn node.
struct LayoutColorInfo {
    int index = 0;
    int depth = 1; // 1 for the children of the displayed root
    double hueShift = 0;

    bool operator==(const LayoutColorInfo&) const = default;
};

struct UuidHash {
    std::size_t operator()(const core::Uuid& id) const noexcept
    {
        return static_cast<std::size_t>(id.high ^ (id.low * 0x9E3779B97F4A7C15ULL));
    }
};

// node id → colour identity, as the background layouts publish it for the legend.
using LayoutColorTable = std::unordered_map<core::Uuid, LayoutColorInfo, UuidHash>;

// Restart key of the background layouts: the displayed root and its size in the current mode.
struct LayoutKey {
    core::Uuid id;
    std::int64_t size = 0;

    bool operator==(const LayoutKey&) const = default;
};

struct LayoutKeyHash {
    std::size_t operator()(const LayoutKey& key) const noexcept
    {
        return UuidHash {}(key.id) ^ (static_cast<std::size_t>(key.size) * 0xBF58476D1CE4E5B9ULL);
    }
};

namespace LayoutSupport
{

// The pieces of one level: children in stored order, aggregates and children below
// `threshold` folded into the parent's small-objects bucket, plus the free space when
// given and non-empty; sorted largest first, stable.
// The bucket is written into `parent`.
std::vector<LayoutItem> items(FileNode& parent, std::int64_t threshold, const NodePtr& free);

// Half a percent of the displayed total, at most 10 MB, at least 1 byte.
std::int64_t threshold(std::int64_t total);

// The free-space node a layout of `root` shows: the root's own when it is a scanned root.
NodePtr freeNode(const FileNode& root);

// FNV-1a, 64 bits, over the bytes of `text`.
std::uint64_t hash(std::string_view text);

inline constexpr std::int64_t kMaxThreshold = 10'000'000;

} // namespace LayoutSupport

// Where a level lies within its depth-1 ancestor: the extent [r0, r1] as fractions of that
// ancestor, and the ancestor's share of the displayed total (which widens its hue band).
struct ColorExtent {
    double r0 = 0;
    double r1 = 1;
    double topShare = 1;
};

// The colour identity of the pieces of one level, item after item, as the nested layouts hand
// it out: at depth 1 regular items take palette slots 0, 1, 2, …; deeper they inherit their
// ancestor's slot; buckets and free space get their fixed indices; from depth 2 on every piece
// is shifted in hue by its position within its depth-1 ancestor.
class LevelColors
{
public:
    // `levelTotal`: the level's node size plus the free space shown with it.
    LevelColors(int depth, int inheritedColor, ColorExtent extent, double levelTotal);

    struct Piece {
        int colorIndex = 0;
        double hueShift = 0;
        double start = 0; // the item's extent within the depth-1 ancestor
        double end = 0;
    };

    // Every item advances the position, whether or not the layout draws it.
    Piece next(const LayoutItem& item);

    // The extent the children of an item of this level are laid out in; `focusSize` is the
    // displayed root's size (at least 1).
    ColorExtent childExtent(const Piece& piece, double itemSize, double focusSize) const;

private:
    int m_depth;
    int m_inheritedColor;
    ColorExtent m_extent;
    double m_scale;
    double m_before = 0;
    int m_counter = 0;
};

// node id → colour identity of the first piece drawn for each node.
template<class Pieces> LayoutColorTable colorTable(const Pieces& pieces)
{
    LayoutColorTable table;
    for (const auto& piece : pieces)
        table.try_emplace(piece.node->id(), LayoutColorInfo { piece.colorIndex, piece.depth, piece.hueShift });
    return table;
}

namespace SmallObjects
{

// The parent's smaller-items node, created on first use and reused afterwards, with both
// sizes set to `size`.
NodePtr bucket(FileNode& parent, std::int64_t size);

} // namespace SmallObjects

} // namespace vaskoro::diagrams
