/*
 * Builds the display-ordered rows of the directory tree list and answers per-row questions about
 * bar length, colour, percentage and expandability. rows() runs a RowBuilder over the root's
 * children, recursing depth-first into expanded folders right after each one, and then appends the
 * free-space row. Each row stores the size its bar is relative to, together with the colour index
 * and hue shift that barColor() later hands to Theme. Colour slots are numbered only at depth 0
 * and inherited below. The hue shift comes from where a row's bytes lie within its top-level
 * ancestor's extent.
 */
#include "TreeList.h"

#include "Theme.h"
#include "core/SizeMath.h"
#include "l10n/Formatters.h"

#include <algorithm>

namespace vaskoro::diagrams
{
namespace
{

// Adds one list of siblings and, below each expanded folder, its children.
class RowBuilder
{
public:
    RowBuilder(const ExpandedSet& expanded, std::int64_t focusSize)
        : m_expanded(expanded)
        , m_focusSize(static_cast<double>(focusSize))
    {
    }

    // `parentSize` P, depth d, inherited colour `inheritedColor`, extent [r0, r1] of the
    // depth-0 ancestor and its share `topShare` of the displayed total.
    void add(const std::vector<NodePtr>& nodes, std::int64_t parentSize, int depth, int inheritedColor, double r0,
        double r1, double topShare)
    {
        // Parent sizes below 2 count as 1, so the extent maths never divides by zero.
        const double units = parentSize < 2 ? 1 : static_cast<double>(parentSize);
        // A larger top-level folder spreads its descendants' hues wider: share 1 gives k = 0.65,
        // share 0 gives 0.15.
        const double k = 0.15 + 0.5 * topShare;
        double before = 0; // bytes of the siblings above
        int counter = 0;
        for (const NodePtr& node : nodes) {
            const std::int64_t size = node->size();
            // The row's span within [r0, r1]: with extent [0, 1], parent 100, 25 bytes above and
            // size 50, it is [0.25, 0.75]; the midpoint 0.5 gives hue shift 0.
            const double start = r0 + (r1 - r0) * before / units;
            const double end = r0 + (r1 - r0) * (before + static_cast<double>(size)) / units;
            int color = inheritedColor;
            // Aggregates are grey and do not advance the counter, so the palette slots of their
            // siblings do not shift.
            if (node->isAggregate())
                color = kSmallObjectsColor;
            else if (depth == 0)
                color = counter++;
            const double hueShift = depth == 0 ? 0 : k * ((start + end) / 2 - 0.5);
            m_rows.push_back({ node->id(), node, depth, parentSize, color, hueShift });

            if (m_expanded.contains(node->id()) && node->isDirectory() && !node->isAggregate()
                && !node->children().empty()) {
                // A top-level folder opens a fresh extent [0, 1] with its share of the displayed
                // total; deeper folders narrow their parent's extent to their own span.
                if (depth == 0)
                    add(node->children(), size, 1, color, 0, 1, static_cast<double>(size) / m_focusSize);
                else
                    add(node->children(), size, depth + 1, color, start, end, topShare);
            }
            before += static_cast<double>(size);
        }
    }

    void addFree(const NodePtr& free, std::int64_t rootSize)
    {
        // The free row sits at depth 0, and its parent size is the root plus the free space.
        m_rows.push_back({ free->id(), free, 0, core::addSizes(rootSize, free->size()), kFreeSpaceColor, 0 });
    }

    std::vector<Row> take() { return std::move(m_rows); }

private:
    const ExpandedSet& m_expanded;
    double m_focusSize;
    std::vector<Row> m_rows;
};

} // namespace

std::vector<Row> TreeList::rows(const FileNode& root, const ExpandedSet& expanded)
{
    const std::int64_t total = root.size();
    // A focus of at least 1 keeps the share division finite for an empty root.
    RowBuilder builder(expanded, std::max<std::int64_t>(total, 1));
    builder.add(root.children(), total, 0, 0, 0, 1, 1);
    if (const NodePtr free = LayoutSupport::freeNode(root))
        builder.addFree(free, total);
    return builder.take();
}

double TreeList::fraction(const Row& row)
{
    if (row.parentSize < 1)
        return 0;
    return std::clamp(static_cast<double>(row.node->size()) / static_cast<double>(row.parentSize), 0.0, 1.0);
}

BarColor TreeList::barColor(const Row& row, ColorScheme scheme)
{
    if (row.colorIndex == kFreeSpaceColor)
        return SecondaryLabelColor { kFreeSpaceBarOpacity };
    if (row.colorIndex == kSmallObjectsColor)
        return Theme::smallObjects(scheme);
    // The +1 makes depth-0 rows hit Theme's depth-1 branch, which returns the pure palette colour.
    return Theme::color(row.colorIndex, row.depth + 1, scheme, row.hueShift);
}

std::string TreeList::percentText(double fraction)
{
    return l10n::formatPercent(fraction);
}

bool TreeList::isExpandable(const Row& row)
{
    return row.colorIndex != kFreeSpaceColor && row.node->isDirectory() && !row.node->isAggregate()
        && !row.node->children().empty();
}

} // namespace vaskoro::diagrams
