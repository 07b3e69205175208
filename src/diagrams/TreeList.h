#pragma once

#include "Color.h"
#include "LayoutSupport.h"

#include <cstdint>
#include <string>
#include <unordered_set>
#include <variant>
#include <vector>

namespace vaskoro::diagrams
{

// One line of the directory tree list; identity is `id`.
struct Row {
    core::Uuid id; // the node's id
    NodePtr node;
    int depth = 0; // 0 for the children of the displayed root
    std::int64_t parentSize = 0; // what the row's bar and percentage are relative to
    int colorIndex = 0; // palette slot, kSmallObjectsColor (aggregate) or kFreeSpaceColor
    double hueShift = 0;
};

// The folders whose children are shown.
using ExpandedSet = std::unordered_set<core::Uuid, UuidHash>;

// The platform's secondary label colour at an opacity; only the widget knows the colour itself.
struct SecondaryLabelColor {
    double opacity = 0;

    bool operator==(const SecondaryLabelColor&) const = default;
};

// The colour of a row's size bar.
using BarColor = std::variant<Rgb, SecondaryLabelColor>;

namespace TreeList
{

inline constexpr double kFreeSpaceBarOpacity = 0.35;

// The visible rows in display order: every child of `root` in stored order (no threshold, no
// folding), the children of each expanded folder right below it, and for a scanned root with a
// free-space node a last row for the free space, relative to the folder plus the free space.
// Aggregate rows are grey (kSmallObjectsColor) and take no palette slot. Reads
// FileNode::sizeMode(); writes nothing.
std::vector<Row> rows(const FileNode& root, const ExpandedSet& expanded);

// The share of the row's size in its parent size, in 0…1; 0 when the parent size is below 1.
double fraction(const Row& row);

// Free space: the secondary label colour at opacity 0.35; aggregate: the flat small-objects
// grey; otherwise the palette colour of a diagram piece one level deeper than the row (top-level
// rows get the pure palette colours, as the children of the displayed root do in the charts).
BarColor barColor(const Row& row, ColorScheme scheme);

// The fraction as a percentage with 0 to 1 fraction digits in the current language.
std::string percentText(double fraction);

// A directory, not aggregate, with at least one child, and not the free-space row.
bool isExpandable(const Row& row);

} // namespace TreeList

} // namespace vaskoro::diagrams
