#pragma once

#include "LayoutSupport.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vaskoro::diagrams
{

// Rings below the centre disc; nothing deeper is laid out, drawn or hit.
inline constexpr int kMaxRings = 6;

// One drawn piece of the sunburst (and, unrolled, of the icicle). Angles are in radians,
// 0 at 12 o'clock, increasing clockwise, 0 ≤ a0 < a1 ≤ 2π.
struct Arc {
    NodePtr node; // the child, the small-objects bucket or the free-space node
    double a0 = 0;
    double a1 = 0;
    int depth = 1; // first ring covered, 1 … kMaxRings
    int colorIndex = 0; // palette slot, kSmallObjectsColor or kFreeSpaceColor
    std::optional<int> depthEnd; // last ring covered; absent: only `depth`
    double hueShift = 0;

    int lastDepth() const { return depthEnd.value_or(depth); }
};

// The radii of the centre disc and the six rings for a view size. Ring d spans the radii
// bounds[d - 1] to bounds[d]; bounds[0] = inner, bounds[kMaxRings] = the outer radius.
struct RingGeometry {
    // Relative ring thicknesses, ring 1 first: outer rings are thinner.
    static constexpr std::array<double, kMaxRings> weights { 1.0, 1.0, 1.0, 0.85, 0.7, 0.55 };
    static constexpr double kMargin = 6; // between the outer ring and the view's edge
    static constexpr double kMinOuterRadius = 20; // kept even when the view is smaller
    static constexpr double kInnerFraction = 0.2; // centre disc radius / outer radius

    // The geometry of a view of the given size, centred in it.
    RingGeometry(double viewWidth, double viewHeight);

    // The ring at distance `r` from the centre: none inside the centre disc (r < inner) and
    // beyond the outer radius (a radius equal to it included).
    std::optional<int> depthAt(double r) const;

    double outer() const { return bounds[kMaxRings]; }

    double centerX = 0;
    double centerY = 0;
    double inner = 0;
    std::array<double, kMaxRings + 1> bounds {};
};

// What the pointer is over: the centre disc, an arc (index into the list), or neither.
struct SunburstHit {
    bool center = false;
    std::optional<std::size_t> arc;

    bool operator==(const SunburstHit&) const = default;
};

// How an arc's name is written.
enum class ArcLabelKind {
    none,
    tangential, // along the arc, the full name
    radial, // across the rings, the full name
    shortened, // along the arc, a prefix of the name followed by "…"
};

// An arc's label: the text, its centre and its rotation. `rotation` is clockwise in screen
// coordinates (y downwards), in radians, chosen so that the text is never upside down.
struct ArcLabel {
    ArcLabelKind kind = ArcLabelKind::none;
    std::string text; // empty for none
    double x = 0;
    double y = 0;
    double rotation = 0;
    bool secondaryColor = false; // the small-objects piece's name uses the secondary label colour
};

namespace SunburstLayout
{

// Children narrower than this are folded into their level's small-objects piece.
inline constexpr double kMinArcAngle = 0.004;
// A small-objects piece must be wider than this to be drawn; the free wedge wider than kMinFreeAngle.
inline constexpr double kMinBucketAngle = 0.002;
inline constexpr double kMinFreeAngle = 0.001;
// Arcs thinner or shorter (at mid radius) than this carry no label.
inline constexpr double kMinLabelRoom = 16;

// The arcs of `root` in drawing order: pre-order (each arc followed by its subtree), a level's
// small-objects piece after all subtrees of that level, the free-space wedge (rings 1 to 6, only
// for a scanned root with free space) last. Children keep their stored order and are not
// re-sorted. A root of size 0 gives no arcs. Writes the small-objects buckets into the folders
// laid out; reads FileNode::sizeMode().
std::vector<Arc> arcs(FileNode& root);

// The first arc in list order covering the ring and angle at (x, y), or the centre disc.
// A point exactly on the disc's edge is not in the centre.
SunburstHit hit(double x, double y, const RingGeometry& geometry, const std::vector<Arc>& arcs);

// The centre label: the size in the file-size format of the current language, split at every
// whitespace character (including no-break spaces), so a number and its unit are two lines.
std::vector<std::string> sizeLines(std::int64_t bytes);

// Whether an arc is thick and long enough for a label at all, before its name is measured.
// The free-space wedge never has a label.
bool hasLabelRoom(const Arc& arc, const RingGeometry& geometry);

// The label of `arc`, whose name `name` measures `textWidth` × `textHeight` in the label font:
// along the arc when it fits, else across the ring, else a prefix with "…" when at least three
// characters (Unicode code points) of the name fit, else none.
ArcLabel label(
    const Arc& arc, const RingGeometry& geometry, std::string_view name, double textWidth, double textHeight);

// The first `count` code points of UTF-8 `text` followed by "…". A stray byte of invalid UTF-8
// counts as one code point, so no sequence is ever cut.
std::string shortened(std::string_view text, std::size_t count);

// The number of Unicode code points of UTF-8 `text`, counted the same way.
std::size_t codePointCount(std::string_view text);

} // namespace SunburstLayout

} // namespace vaskoro::diagrams
