#include "CirclePacking.h"

#include "core/SizeMath.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_map>

namespace vaskoro::diagrams
{

namespace
{

// Spiral search: θ = k × 0.15 for k = 0, 1, … while θ < 6000 (40,000 candidates); the spiral
// opens by 5 % of the largest radius per radian.
constexpr double kSpiralStep = 0.15;
constexpr double kSpiralEnd = 6000;
constexpr double kSpiralPitch = 0.05;
// A point is free when its squared distance to every placed circle is at least 99.99 % of the
// squared sum of radii, so that circles touching up to rounding noise count as apart.
constexpr double kTouchTolerance = 0.9999;
// Pull-in towards the centre: up to 80 steps of 8 % of the circle's radius.
constexpr int kPullInSteps = 80;
constexpr double kPullInStep = 0.08;

struct Placed {
    double x = 0;
    double y = 0;
    double r = 0;
};

// The one collision test of both searches, so that they agree to the last bit.
inline bool collides(double x, double y, double b, const Placed& c)
{
    const double dx = x - c.x;
    const double dy = y - c.y;
    const double reach = b + c.r;
    return dx * dx + dy * dy < kTouchTolerance * (reach * reach);
}

inline double spiralAngle(int k)
{
    return static_cast<double>(k) * kSpiralStep;
}

// Indices by radius, largest first; equal radii keep input order.
std::vector<std::size_t> placementOrder(std::span<const double> radii)
{
    std::vector<std::size_t> order(radii.size());
    std::iota(order.begin(), order.end(), std::size_t { 0 });
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return radii[a] > radii[b]; });
    return order;
}

// Moves the point towards (0, 0) in steps while it stays free.
template<typename Search> PackPoint pullIn(PackPoint p, double b, const Search& search)
{
    const double step = kPullInStep * b;
    for (int i = 0; i < kPullInSteps; ++i) {
        const double rho = std::sqrt(p.x * p.x + p.y * p.y);
        // A point at the centre cannot move (and a zero step would divide 0 by 0).
        if (rho < step || !(rho > 0))
            break;
        const double keep = 1 - step / rho;
        const PackPoint moved { p.x * keep, p.y * keep };
        if (search.collides(moved.x, moved.y, b))
            break;
        p = moved;
    }
    return p;
}

// Shifts the circles so that their bounding box is centred on (0, 0); returns the enclosing radius.
double centre(std::vector<Placed>& circles)
{
    double minX = circles.front().x - circles.front().r;
    double maxX = circles.front().x + circles.front().r;
    double minY = circles.front().y - circles.front().r;
    double maxY = circles.front().y + circles.front().r;
    for (const auto& c : circles) {
        minX = std::min(minX, c.x - c.r);
        maxX = std::max(maxX, c.x + c.r);
        minY = std::min(minY, c.y - c.r);
        maxY = std::max(maxY, c.y + c.r);
    }
    const double midX = (minX + maxX) / 2;
    const double midY = (minY + maxY) / 2;
    double radius = 0;
    for (auto& c : circles) {
        c.x -= midX;
        c.y -= midY;
        radius = std::max(radius, std::sqrt(c.x * c.x + c.y * c.y) + c.r);
    }
    return radius;
}

// The greedy placement shared by both searches. `Search` answers whether a point is taken
// for a circle of radius b, learns each fixed circle, and supplies cos θ and sin θ of the
// spiral angles; its answers must depend only on the placed circles, never on how it finds them.
template<typename Search> PackResult packWith(std::span<const double> radii, Search& search)
{
    const std::size_t n = radii.size();
    if (n == 0)
        return {};
    if (n == 1)
        return { { PackPoint {} }, radii[0] };

    const auto order = placementOrder(radii);
    std::vector<Placed> circles(n);
    circles[order[0]] = { 0, 0, radii[order[0]] };
    search.add(circles[order[0]], radii[order[1]]);
    const double a = kSpiralPitch * radii[order[0]];

    for (std::size_t step = 1; step < n; ++step) {
        const double b = radii[order[step]];
        PackPoint p { a * kSpiralEnd, 0 };
        for (int k = 0;; ++k) {
            const double theta = spiralAngle(k);
            if (!(theta < kSpiralEnd))
                break;
            const auto [cosTheta, sinTheta] = search.direction(k);
            const double spiral = a * theta;
            const double x = spiral * cosTheta;
            const double y = spiral * sinTheta;
            if (!search.collides(x, y, b)) {
                p = { x, y };
                break;
            }
        }
        p = pullIn(p, b, search);
        circles[order[step]] = { p.x, p.y, b };
        search.add(circles[order[step]], step + 1 < n ? radii[order[step + 1]] : 0);
    }

    PackResult result;
    result.radius = centre(circles);
    result.positions.reserve(n);
    for (const auto& c : circles)
        result.positions.push_back({ c.x, c.y });
    return result;
}

struct Direction {
    double cosTheta;
    double sinTheta;
};

Direction directionOf(int k)
{
    const double theta = spiralAngle(k);
    return { std::cos(theta), std::sin(theta) };
}

// Every candidate against every placed circle, in placement order.
class LinearSearch
{
public:
    void add(const Placed& circle, double /*nextRadius*/) { m_placed.push_back(circle); }

    bool collides(double x, double y, double b) const
    {
        return std::any_of(
            m_placed.begin(), m_placed.end(), [&](const Placed& c) { return diagrams::collides(x, y, b, c); });
    }

    static Direction direction(int k) { return directionOf(k); }

private:
    std::vector<Placed> m_placed;
};

// The same answers from fewer tests. Each placed circle is listed in every cell of a uniform
// grid that its reach covers: its radius plus the radius of the next circle to place (radii
// only shrink from there on). A point can then only collide with circles listed in its own
// cell. The circle that stopped the last candidate is tried first: neighbouring spiral
// candidates usually hit the same circle. The angles' cosines and sines are computed once
// per packing.
class GridSearch
{
public:
    // `cell` > 0: the grid's cell size. `add` takes the radius of the next circle to place
    // (0 after the last one).
    explicit GridSearch(double cell)
        : m_scale(1 / cell)
        // Covers the rounding of cell indices: coordinates stay within 300 largest radii
        // of the centre, far below a millionth of a cell's worth of rounding error.
        , m_margin(cell * 1e-6)
    {
    }

    void add(const Placed& circle, double nextRadius)
    {
        const auto index = static_cast<std::uint32_t>(m_placed.size());
        m_placed.push_back(circle);
        const double reach = circle.r + nextRadius + m_margin;
        const std::int64_t x0 = cellOf(circle.x - reach);
        const std::int64_t x1 = cellOf(circle.x + reach);
        const std::int64_t y0 = cellOf(circle.y - reach);
        const std::int64_t y1 = cellOf(circle.y + reach);
        for (std::int64_t cx = x0; cx <= x1; ++cx)
            for (std::int64_t cy = y0; cy <= y1; ++cy)
                m_cells[key(cx, cy)].push_back(index);
        m_haveLastCell = false; // the remembered cell may have been created just now
    }

    bool collides(double x, double y, double b) const
    {
        if (m_lastHit < m_placed.size() && diagrams::collides(x, y, b, m_placed[m_lastHit]))
            return true;
        const std::uint64_t cell = key(cellOf(x), cellOf(y));
        if (!m_haveLastCell || cell != m_lastCell) {
            const auto found = m_cells.find(cell);
            m_lastList = found == m_cells.end() ? nullptr : &found->second;
            m_lastCell = cell;
            m_haveLastCell = true;
        }
        if (!m_lastList)
            return false;
        for (const std::uint32_t index : *m_lastList) {
            if (diagrams::collides(x, y, b, m_placed[index])) {
                m_lastHit = index;
                return true;
            }
        }
        return false;
    }

    Direction direction(int k)
    {
        const auto index = static_cast<std::size_t>(k);
        while (m_directions.size() <= index)
            m_directions.push_back(directionOf(static_cast<int>(m_directions.size())));
        return m_directions[index];
    }

private:
    std::int64_t cellOf(double v) const { return static_cast<std::int64_t>(std::floor(v * m_scale)); }

    static std::uint64_t key(std::int64_t cx, std::int64_t cy)
    {
        return (static_cast<std::uint64_t>(cx) << 32) ^ (static_cast<std::uint64_t>(cy) & 0xFFFF'FFFFULL);
    }

    double m_scale;
    double m_margin;
    std::vector<Placed> m_placed;
    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> m_cells;
    std::vector<Direction> m_directions;
    mutable std::size_t m_lastHit = ~std::size_t { 0 };
    mutable bool m_haveLastCell = false;
    mutable std::uint64_t m_lastCell = 0;
    mutable const std::vector<std::uint32_t>* m_lastList = nullptr;
};

void emit(const PackNode& node, double ox, double oy, double scale, std::vector<CircleItem>& items)
{
    const double cx = ox + scale * node.x;
    const double cy = oy + scale * node.y;
    items.push_back(
        { node.node, cx, cy, scale * node.r, node.depth, node.colorIndex, node.hueShift, !node.children.empty() });
    for (const auto& child : node.children)
        emit(child, cx, cy, scale, items);
}

std::size_t countCircles(const std::vector<PackNode>& nodes)
{
    std::size_t count = nodes.size();
    for (const auto& node : nodes)
        count += countCircles(node.children);
    return count;
}

} // namespace

PackResult CirclePacking::packReference(std::span<const double> radii)
{
    LinearSearch search;
    return packWith(radii, search);
}

PackResult CirclePacking::pack(std::span<const double> radii)
{
    if (radii.size() < 3)
        return packReference(radii);
    // The grid needs finite, non-negative radii and some extent; anything else is rare
    // enough for the plain search.
    const bool usable = std::all_of(radii.begin(), radii.end(), [](double r) { return r >= 0 && std::isfinite(r); });
    const double largest = *std::max_element(radii.begin(), radii.end());
    if (!usable || !(largest > 0))
        return packReference(radii);
    // Cells of about a typical circle's diameter, but no finer than a sixteenth of the largest
    // radius, so that no circle is listed in more than 65 × 65 cells.
    std::vector<double> sorted(radii.begin(), radii.end());
    const auto middle = sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2);
    std::nth_element(sorted.begin(), middle, sorted.end());
    const double cell = std::max(2 * *middle, largest / 16);
    GridSearch search(cell);
    return packWith(radii, search);
}

PackLevel CirclePacking::build(FileNode& node, const PackLevelArgs& args)
{
    const auto items = LayoutSupport::items(node, args.threshold, args.free);
    if (items.empty())
        return {};

    // Doubles: two int64 sizes near the limit must not overflow when added.
    const double total = static_cast<double>(node.size()) + (args.free ? static_cast<double>(args.free->size()) : 0.0);
    LevelColors colors(args.depth, args.colorIndex, { args.r0, args.r1, args.topShare }, total);

    PackLevel level;
    level.nodes.reserve(items.size());
    for (const auto& item : items) {
        const LevelColors::Piece piece = colors.next(item);
        PackNode circle;
        circle.node = item.node;
        circle.depth = args.depth;
        circle.colorIndex = piece.colorIndex;
        circle.hueShift = piece.hueShift;
        circle.r = std::sqrt(static_cast<double>(item.size));

        FileNode& child = *item.node;
        if (item.kind == ItemKind::regular && child.isDirectory() && !child.isAggregate() && !child.children().empty()
            && args.depth <= kMaxNestedDepth) {
            const ColorExtent extent = colors.childExtent(piece, static_cast<double>(item.size), args.focusSize);
            PackLevelArgs inner { args.depth + 1, circle.colorIndex, extent.r0, extent.r1, extent.topShare, nullptr,
                args.threshold, args.focusSize };
            auto sub = build(child, inner);
            // A folder with a single circle inside is drawn as a plain leaf.
            if (sub.nodes.size() > 1) {
                circle.children = std::move(sub.nodes);
                circle.r = std::max(circle.r, kFolderMargin * sub.radius);
            }
        }
        level.nodes.push_back(std::move(circle));
    }

    std::vector<double> radii;
    radii.reserve(level.nodes.size());
    for (const auto& circle : level.nodes)
        radii.push_back(circle.r * kSpacing);
    const auto packed = pack(radii);
    for (std::size_t i = 0; i < level.nodes.size(); ++i) {
        level.nodes[i].x = packed.positions[i].x;
        level.nodes[i].y = packed.positions[i].y;
    }
    level.radius = packed.radius;
    return level;
}

std::vector<CircleItem> CirclePacking::layout(FileNode& root)
{
    const std::int64_t total = root.size();
    PackLevelArgs args;
    args.depth = 1;
    args.colorIndex = 0;
    args.r0 = 0;
    args.r1 = 1;
    args.topShare = 1;
    args.free = LayoutSupport::freeNode(root);
    args.threshold = LayoutSupport::threshold(total);
    args.focusSize = static_cast<double>(std::max<std::int64_t>(total, 1));
    const auto level = build(root, args);
    if (level.nodes.empty() || !(level.radius > 0))
        return {};

    std::vector<CircleItem> items;
    items.reserve(countCircles(level.nodes));
    const double scale = 1 / level.radius;
    for (const auto& node : level.nodes)
        emit(node, 0, 0, scale, items);
    return items;
}

double CirclePacking::viewScale(double width, double height)
{
    return std::min(width, height) / 2 * kViewFill;
}

ScreenCircle CirclePacking::toScreen(const CircleItem& item, double width, double height)
{
    const double d = viewScale(width, height);
    return { width / 2 + d * item.cx, height / 2 + d * item.cy, d * item.r };
}

std::optional<std::size_t> CirclePacking::hit(
    std::span<const CircleItem> items, double x, double y, double width, double height)
{
    for (std::size_t i = items.size(); i-- > 0;) {
        const auto circle = toScreen(items[i], width, height);
        if (std::hypot(x - circle.x, y - circle.y) <= circle.radius)
            return i;
    }
    return std::nullopt;
}

std::optional<std::size_t> CirclePacking::lastIndexOf(std::span<const CircleItem> items, const FileNode* node)
{
    if (!node)
        return std::nullopt;
    for (std::size_t i = items.size(); i-- > 0;) {
        if (items[i].node.get() == node)
            return i;
    }
    return std::nullopt;
}

bool CirclePacking::isDrawn(double screenRadius)
{
    return screenRadius > kMinDrawnRadius;
}

CircleLabels CirclePacking::labels(const CircleItem& item, const ScreenCircle& circle)
{
    const double rho = circle.radius;
    CircleLabels labels;
    labels.x = circle.x;
    if (item.nested) {
        if (rho > kMinFolderTitleRadius) {
            labels.kind = CircleLabelKind::folderTitle;
            labels.nameY = circle.y - rho + kFolderTitleInset;
        }
    } else if (rho > kMinLeafNameRadius && item.colorIndex != kFreeSpaceColor) {
        if (rho > kMinSizeLineRadius) {
            labels.kind = CircleLabelKind::nameAndSize;
            labels.nameY = circle.y - kNameAboveCentre;
            labels.sizeY = circle.y + kSizeBelowCentre;
        } else {
            labels.kind = CircleLabelKind::name;
            labels.nameY = circle.y;
        }
    }
    return labels;
}

LayoutColorTable CirclePacking::colorTable(std::span<const CircleItem> items)
{
    return diagrams::colorTable(items);
}

} // namespace vaskoro::diagrams
