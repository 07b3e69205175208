/*
 * Lays out a folder tree as concentric rings of angular arcs, tests points against them and fits
 * labels into them. ArcBuilder walks the tree recursively from the displayed root. It gives each
 * child an angle proportional to its size and the hue identity of its depth-1 ancestor, and the
 * resulting list order is the order hit scans. RingGeometry turns a view size into ring radii,
 * which hit, hasLabelRoom and label all read. The UTF-8 helpers step by decodeAt lengths, so
 * shortened names and code-point counts treat malformed bytes the same way.
 */
#include "Sunburst.h"

#include "core/SizeMath.h"
#include "l10n/Formatters.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

namespace vaskoro::diagrams
{
namespace
{

constexpr double kTwoPi = 2 * std::numbers::pi;
// Example: the six weights add up to 5.1.
constexpr double kRingWeightSum = std::accumulate(RingGeometry::weights.begin(), RingGeometry::weights.end(), 0.0);

// The recursive level step; collects the arcs of one layout.
class ArcBuilder
{
public:
    explicit ArcBuilder(std::int64_t threshold)
        : m_threshold(threshold)
    {
    }

    // Lays out `node`'s children in [a0, a1] at ring `depth`. [h0, h1] is the extent of the
    // depth-1 ancestor, over which the hue shifts of deeper arcs fan out.
    void level(
        FileNode& node, double a0, double a1, int depth, int inheritedColor, double h0, double h1, const NodePtr& free)
    {
        // Calls for depth kMaxRings + 1, made for ring-6 arcs that have children, stop here.
        if (depth > kMaxRings)
            return;
        const std::int64_t size = node.size();
        if (size < 1)
            return;
        // The free space joins the total, so when it is present the children share only the part
        // of the span that is not free.
        const double total = static_cast<double>(core::addSizes(size, free ? free->size() : 0));
        const double span = a1 - a0;
        // The floor keeps an empty ancestor extent from causing a division by zero.
        const double hueSpan = std::max(h1 - h0, 1e-9);
        // k grows with the ancestor's share of the circle: an ancestor covering π gives 0.15 + 0.5
        // · 0.5 = 0.4.
        const double k = 0.15 + 0.5 * hueSpan / kTwoPi;

        double t = a0;
        int counter = 0;
        std::int64_t smallSum = 0;
        for (const NodePtr& child : node.children()) {
            const std::int64_t childSize = child->size();
            const double angle = span * static_cast<double>(childSize) / total;
            // A child is folded when it is below the threshold or narrower than kMinArcAngle
            // within this level's span. Folded children take no angle, so later siblings close up.
            if (child->isAggregate() || childSize < m_threshold || angle < SunburstLayout::kMinArcAngle) {
                smallSum = core::addSizes(smallSum, childSize);
                continue;
            }
            int color = inheritedColor;
            double hueShift = 0;
            double childH0 = h0;
            double childH1 = h1;
            // A depth-1 arc takes the next palette slot, and its own angles become the hue extent
            // of its whole subtree.
            if (depth == 1) {
                color = counter++;
                childH0 = t;
                childH1 = t + angle;
            } else {
                // Example: with extent [0, 1] and k 0.4, a child centred at 0.75 shifts by 0.4 ·
                // (0.75 − 0.5) = 0.1.
                hueShift = k * ((t + angle / 2 - h0) / hueSpan - 0.5);
            }
            m_arcs.push_back({ child, t, t + angle, depth, color, std::nullopt, hueShift });
            // Recursing before t advances gives pre-order; the free node is passed on only from
            // the root level.
            if (!child->children().empty())
                level(*child, t, t + angle, depth + 1, color, childH0, childH1, nullptr);
            t += angle;
        }

        if (smallSum > 0) {
            const double width = span * static_cast<double>(smallSum) / total;
            // Placed after the last drawn child. A bucket that is too narrow is dropped, and its
            // angle is left undrawn.
            if (width > SunburstLayout::kMinBucketAngle)
                m_arcs.push_back(
                    { SmallObjects::bucket(node, smallSum), t, t + width, depth, kSmallObjectsColor, std::nullopt, 0 });
        }

        if (free) {
            // The wedge starts right after the folder's own share, whatever was folded or dropped.
            const double start = a0 + span * static_cast<double>(size) / total;
            if (a1 - start > SunburstLayout::kMinFreeAngle)
                m_arcs.push_back({ free, start, a1, 1, kFreeSpaceColor, kMaxRings, 0 });
        }
    }

    // Moves the list out, leaving the builder without arcs.
    std::vector<Arc> take() { return std::move(m_arcs); }

private:
    std::int64_t m_threshold;
    std::vector<Arc> m_arcs;
};

constexpr char32_t kReplacement = 0xFFFD;

// Decodes the code point starting at byte `i` of `text` into `codePoint` and returns its length
// in bytes. Anything that is not a well-formed sequence is one byte long, so a caller stepping
// by these lengths never lands inside a valid sequence.
std::size_t decodeAt(std::string_view text, std::size_t i, char32_t& codePoint)
{
    const auto lead = static_cast<unsigned char>(text[i]);
    // Set first, so every early return reports U+FFFD.
    codePoint = kReplacement;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    std::size_t length = 0;
    char32_t value = 0;
    char32_t smallest = 0;
    // Lead bytes 110xxxxx, 1110xxxx and 11110xxx open 2-, 3- and 4-byte sequences. Continuation
    // bytes and bytes from 0xF8 upwards fall to the single-byte case.
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        value = static_cast<char32_t>(lead & 0x1F);
        smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        value = static_cast<char32_t>(lead & 0x0F);
        smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        value = static_cast<char32_t>(lead & 0x07);
        smallest = 0x10000;
    } else {
        return 1;
    }
    // A sequence cut off by the end of the text counts as a stray byte.
    if (text.size() - i < length)
        return 1;
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80)
            return 1;
        value = (value << 6) | static_cast<char32_t>(next & 0x3F);
    }
    // Rejects overlong forms (C0 80 decodes to 0, which is below 0x80), values past U+10FFFF and
    // the surrogate range.
    if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 1;
    codePoint = value;
    return length;
}

// Unicode White_Space: ICU separates numbers from units with U+00A0 or U+202F in many locales.
bool isWhitespace(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680
        || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

} // namespace

RingGeometry::RingGeometry(double viewWidth, double viewHeight)
    : centerX(viewWidth / 2)
    , centerY(viewHeight / 2)
{
    // Example: 400 × 300 gives 150 − 6 = 144; a 30 × 30 view gives 9, which is raised to 20.
    const double outerRadius = std::max(std::min(viewWidth, viewHeight) / 2 - kMargin, kMinOuterRadius);
    inner = kInnerFraction * outerRadius;
    bounds[0] = inner;
    for (std::size_t i = 1; i <= static_cast<std::size_t>(kMaxRings); ++i)
        bounds[i] = bounds[i - 1] + (outerRadius - inner) * weights[i - 1] / kRingWeightSum;
    bounds[kMaxRings] = outerRadius; // exact, whatever the rounding of the sum
}

std::optional<int> RingGeometry::depthAt(double r) const
{
    // An r equal to the outer radius passes this test but fails r < bounds[6] in the loop, so it
    // also gives none.
    if (r < inner || r > bounds[kMaxRings])
        return std::nullopt;
    for (int d = 1; d <= kMaxRings; ++d) {
        if (r < bounds[static_cast<std::size_t>(d)])
            return d;
    }
    return std::nullopt;
}

std::vector<Arc> SunburstLayout::arcs(FileNode& root)
{
    ArcBuilder builder(LayoutSupport::threshold(root.size()));
    builder.level(root, 0, kTwoPi, 1, 0, 0, kTwoPi, LayoutSupport::freeNode(root));
    return builder.take();
}

SunburstHit SunburstLayout::hit(double x, double y, const RingGeometry& geometry, const std::vector<Arc>& arcs)
{
    const double dx = x - geometry.centerX;
    const double dy = y - geometry.centerY;
    const double r = std::hypot(dx, dy);
    // Strict, so a point exactly on the disc's edge goes on to depthAt and lands in ring 1.
    if (r < geometry.inner)
        return { true, std::nullopt };
    const auto ring = geometry.depthAt(r);
    if (!ring)
        return {};
    // Screen y grows downwards: this is the clockwise angle from 12 o'clock.
    double theta = std::atan2(dx, -dy);
    // Straight up gives 0 and straight right gives π/2; the negative results of the left half are
    // moved into [0, 2π).
    if (theta < 0)
        theta += kTwoPi;
    for (std::size_t i = 0; i < arcs.size(); ++i) {
        const Arc& arc = arcs[i];
        // The free wedge, with depthEnd kMaxRings, matches every ring; the scan returns the first
        // arc in list order that covers the point.
        if (arc.depth <= *ring && *ring <= arc.lastDepth() && arc.a0 <= theta && theta < arc.a1)
            return { false, i };
    }
    return {};
}

std::vector<std::string> SunburstLayout::sizeLines(std::int64_t bytes)
{
    // A text of the form "1.5 GB" gives "1.5" and "GB". Runs of whitespace produce no empty lines
    // because of the i > pieceStart check.
    const std::string text = l10n::formatBytes(bytes);
    std::vector<std::string> lines;
    std::size_t pieceStart = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        char32_t codePoint = 0;
        const std::size_t length = decodeAt(text, i, codePoint);
        if (isWhitespace(codePoint)) {
            if (i > pieceStart)
                lines.push_back(text.substr(pieceStart, i - pieceStart));
            pieceStart = i + length;
        }
        i += length;
    }
    if (text.size() > pieceStart)
        lines.push_back(text.substr(pieceStart));
    return lines;
}

bool SunburstLayout::hasLabelRoom(const Arc& arc, const RingGeometry& geometry)
{
    // The depth range check also keeps the bounds indexing below in range.
    if (arc.colorIndex == kFreeSpaceColor || arc.depth < 1 || arc.depth > kMaxRings)
        return false;
    const double ri = geometry.bounds[static_cast<std::size_t>(arc.depth - 1)];
    const double ro = geometry.bounds[static_cast<std::size_t>(arc.depth)];
    // Example: a ring 22.6 thick has 21.6 ≥ 16 of room; an arc 0.1 wide at mid radius 40 is only 4
    // long and gets no label.
    return ro - ri - 1 >= kMinLabelRoom && (arc.a1 - arc.a0) * (ri + ro) / 2 >= kMinLabelRoom;
}

ArcLabel SunburstLayout::label(
    const Arc& arc, const RingGeometry& geometry, std::string_view name, double textWidth, double textHeight)
{
    if (!hasLabelRoom(arc, geometry))
        return {};
    // Only the first ring of the arc counts, also for pieces spanning several.
    const double ri = geometry.bounds[static_cast<std::size_t>(arc.depth - 1)];
    const double ro = geometry.bounds[static_cast<std::size_t>(arc.depth)];
    const double thickness = ro - ri - 1;
    const double midRadius = (ri + ro) / 2;
    const double length = (arc.a1 - arc.a0) * midRadius;

    ArcLabel result;
    // Tangential text needs 4 of padding at each end along the arc and 1 above and below across
    // the ring. If the length fits but the thickness does not, the result is no label, without
    // trying radial.
    if (textWidth + 8 <= length) {
        if (thickness < textHeight + 2)
            return {};
        result.kind = ArcLabelKind::tangential;
        result.text = std::string(name);
    } else if (textWidth + 8 <= thickness && textHeight + 2 <= length) {
        result.kind = ArcLabelKind::radial;
        result.text = std::string(name);
    } else if (textHeight + 4 <= thickness && length >= 40) {
        // The fitting count assumes an even character width. Example: length 108, width 200 and 20
        // code points give trunc(100 / 200 · 20) = 10 characters, of which 9 are kept.
        const double fitting = std::trunc((length - 8) / textWidth * static_cast<double>(codePointCount(name)));
        const double kept = fitting - 1; // one character's room goes to the ellipsis
        if (!(kept >= 3))
            return {};
        result.kind = ArcLabelKind::shortened;
        result.text = shortened(name, static_cast<std::size_t>(kept));
    } else {
        return {};
    }

    const double mid = (arc.a0 + arc.a1) / 2;
    // Radial labels turn a quarter turn further so they read along the radius; any rotation whose
    // cosine is negative is flipped by π.
    double rotation = result.kind == ArcLabelKind::radial ? mid - std::numbers::pi / 2 : mid;
    if (std::cos(rotation) < 0)
        rotation += std::numbers::pi; // never upside down
    result.rotation = rotation;
    result.secondaryColor = arc.colorIndex == kSmallObjectsColor;
    // The centre lies at the mid-angle on the mid radius of the first ring; sin for x and −cos for
    // y match the clockwise angle from 12 o'clock.
    result.x = geometry.centerX + std::sin(mid) * midRadius;
    result.y = geometry.centerY - std::cos(mid) * midRadius;
    return result;
}

std::string SunburstLayout::shortened(std::string_view text, std::size_t count)
{
    std::size_t end = 0;
    // Stops after count steps or at the end of the text; stepping by decodeAt lengths never ends
    // inside a well-formed sequence.
    for (std::size_t taken = 0; taken < count && end < text.size(); ++taken) {
        char32_t codePoint = 0;
        end += decodeAt(text, end, codePoint);
    }
    std::string result(text.substr(0, end));
    // The ellipsis is appended even when the text has no more than count code points.
    result += "\u2026";
    return result;
}

std::size_t SunburstLayout::codePointCount(std::string_view text)
{
    std::size_t count = 0;
    // count is incremented in the loop header after each decodeAt step, so each step counts as one
    // code point.
    for (std::size_t i = 0; i < text.size(); ++count) {
        char32_t codePoint = 0;
        i += decodeAt(text, i, codePoint);
    }
    return count;
}

} // namespace vaskoro::diagrams
