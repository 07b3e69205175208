/*
 * Checks SunburstLayout, which turns a folder tree into a flat, pre-order list of Arc records.
 * Each arc has angles in radians clockwise from 12 o'clock, a ring depth from 1, a colour slot and
 * a hue shift, and folded small items and a scanned root's free space appear as extra arcs.
 * RingGeometry turns a view size into a centre and seven ring bounds, hit() and depthAt() map a
 * point back to an arc, and label() decides whether and how a name fits an arc, using shortened()
 * and codePointCount() on UTF-8 text. Local helpers round angles and place points by angle and
 * radius so that whole layouts can be compared.
 */
#include "diagrams/Sunburst.h"

#include "../l10n/CurrentLanguage.h"
#include "TestTrees.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace vaskoro::diagrams
{
namespace
{

using test::addFile;
using test::addFolder;
using test::addFreeSpace;
using test::makeRoot;

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2 * kPi;

// Rounds to 4 decimals so that computed angles match the literals in the expected lists.
double round4(double value)
{
    return std::round(value * 10000) / 10000;
}

// The base name for ordinary nodes, "#free" or "#small" for the two special kinds.
std::string nameOf(const NodePtr& node)
{
    const auto special = node->special();
    if (!special)
        return node->baseName();
    return special->kind == core::SpecialKind::Kind::free ? "#free" : "#small";
}

// An arc with its angles rounded to 4 decimals, comparable as a whole.
struct Rounded {
    std::string name;
    double a0, a1;
    int depth;
    int colorIndex;
    std::optional<int> depthEnd;
    double hueShift;
    bool operator==(const Rounded&) const = default;
};

// Lets gtest print Rounded values when a comparison fails, showing the ring range as first-last.
std::ostream& operator<<(std::ostream& out, const Rounded& arc)
{
    return out << arc.name << " [" << arc.a0 << ", " << arc.a1 << "] d" << arc.depth << "-"
               << arc.depthEnd.value_or(arc.depth) << " c" << arc.colorIndex << " h" << arc.hueShift;
}

std::vector<Rounded> rounded(const std::vector<Arc>& arcs)
{
    std::vector<Rounded> out;
    for (const Arc& arc : arcs)
        out.push_back({ nameOf(arc.node), round4(arc.a0), round4(arc.a1), arc.depth, arc.colorIndex, arc.depthEnd,
            round4(arc.hueShift) });
    return out;
}

// root 1000 = a 600 (a1 400, a2 196, a3 4) + b 250 + c 140 + d 4 + e 3 + f 3; 1000 bytes free.
// The threshold is 5, so a3 and d, e, f are folded.
NodePtr goldenTree()
{
    // The free space counts toward the circle, so the total is 2000: a gets 600 / 2000 × 2π ≈
    // 1.885, b 250 → 0.7854, c 140 → 0.4398, and the free wedge takes the second half from π.
    const auto root = makeRoot();
    const auto a = addFolder(root, "a");
    addFile(a, "a1", 400);
    addFile(a, "a2", 196);
    addFile(a, "a3", 4);
    addFile(root, "b", 250);
    addFile(root, "c", 140);
    addFile(root, "d", 4);
    addFile(root, "e", 3);
    addFile(root, "f", 3);
    addFreeSpace(root, 1000);
    return root;
}

TEST(SunburstTest, GoldenLayout)
{
    const auto root = goldenTree();
    // Depth-2 hue shifts fan out over a's extent: k = 0.15 + 0.5 × 0.3 = 0.3.
    const std::vector<Rounded> expected {
        { "a", 0, 1.885, 1, 0, std::nullopt, 0 },
        { "a1", 0, 1.2566, 2, 0, std::nullopt, -0.05 },
        { "a2", 1.2566, 1.8724, 2, 0, std::nullopt, 0.099 },
        { "#small", 1.8724, 1.885, 2, kSmallObjectsColor, std::nullopt, 0 },
        { "b", 1.885, 2.6704, 1, 1, std::nullopt, 0 },
        { "c", 2.6704, 3.1102, 1, 2, std::nullopt, 0 },
        { "#small", 3.1102, 3.1416, 1, kSmallObjectsColor, std::nullopt, 0 },
        { "#free", 3.1416, 6.2832, 1, kFreeSpaceColor, kMaxRings, 0 },
    };
    const auto arcs = SunburstLayout::arcs(*root);
    EXPECT_EQ(rounded(arcs), expected);
    ASSERT_EQ(arcs.size(), expected.size());
    // Each folder keeps its own bucket: arc 3 is a's, and arc 6 is the root's.
    EXPECT_EQ(arcs[3].node, root->children()[0]->smallBucket());
    EXPECT_EQ(arcs[6].node, root->smallBucket());
    EXPECT_EQ(arcs[7].node, root->freeNode());

    EXPECT_EQ(rounded(SunburstLayout::arcs(*root)), expected) << "the same tree twice gives the same layout";
}

TEST(SunburstTest, FreeWedgeOnlyForAScannedRoot)
{
    const auto root = goldenTree();
    const auto a = root->children()[0];
    addFreeSpace(a, 1000); // a subfolder's free node is never shown
    // Laid out alone, a totals 600 with threshold 3, so a3 (4 bytes) becomes the third top-level
    // arc, with slot 2 and 4 / 600 × 2π ≈ 0.0419 rad, ending at 2π.
    const auto arcs = SunburstLayout::arcs(*a);
    // Threshold 3 for a total of 600: a3 is drawn; no free wedge follows it.
    ASSERT_EQ(arcs.size(), 3u);
    EXPECT_EQ(rounded(arcs).back(), (Rounded { "a3", 6.2413, 6.2832, 1, 2, std::nullopt, 0 }));
}

TEST(SunburstTest, AnglesFollowTheSizeMode)
{
    const auto root = makeRoot();
    addFile(root, "x", 100, 300);
    addFile(root, "y", 300, 100);
    // x is 100 logical and 300 on disk; on disk it covers 300 / 400 of the circle, so it ends at
    // 1.5π.
    core::FileNode::setSizeMode(core::SizeMode::onDisk);
    const auto onDisk = SunburstLayout::arcs(*root);
    core::FileNode::setSizeMode(core::SizeMode::logical);
    const auto logical = SunburstLayout::arcs(*root);
    ASSERT_EQ(onDisk.size(), 2u);
    ASSERT_EQ(logical.size(), 2u);
    EXPECT_DOUBLE_EQ(onDisk[0].a1, 1.5 * kPi);
    // In logical mode x is the smaller child, yet it still comes first.
    EXPECT_DOUBLE_EQ(logical[0].a1, 0.5 * kPi) << "stored order is kept, not re-sorted";
}

TEST(SunburstTest, EmptyAndFoldedRoots)
{
    const auto empty = makeRoot();
    addFile(empty, "zero", 0);
    addFreeSpace(empty, 5000);
    // With no used space there is nothing to scale, so even 5000 free bytes give no wedge.
    EXPECT_TRUE(SunburstLayout::arcs(*empty).empty()) << "a root of size 0 has no arcs, not even free space";

    // 250 files of 4 bytes: the threshold is 5, so all of them fold into one piece.
    const auto allSmall = makeRoot();
    for (int i = 0; i < 250; ++i)
        addFile(allSmall, "f" + std::to_string(i), 4);
    // An aggregate is folded whatever its size.
    const auto onlyRest = makeRoot();
    // The aggregate's 900 bytes are far above the threshold of 4, yet it still folds.
    auto rest = core::FileNode::create("/root", false, onlyRest, std::nullopt, true, core::SpecialKind::more(9));
    rest->setSizes(900, 900);
    onlyRest->children().push_back(rest);
    onlyRest->setSizes(900, 900);

    for (const auto& root : { allSmall, onlyRest }) {
        SCOPED_TRACE(root->size());
        const auto arcs = SunburstLayout::arcs(*root);
        ASSERT_EQ(arcs.size(), 1u);
        // In both trees the single arc is the root's bucket, filling the whole circle at depth 1.
        EXPECT_EQ(arcs[0].node, root->smallBucket());
        EXPECT_EQ(arcs[0].node->size(), root->size());
        EXPECT_EQ(rounded(arcs)[0], (Rounded { "#small", 0, 6.2832, 1, kSmallObjectsColor, std::nullopt, 0 }));
    }
}

TEST(SunburstTest, NarrowPiecesAreFoldedOrLeftOut)
{
    struct Case {
        const char* name;
        std::int64_t big; // the first child
        std::vector<std::int64_t> others; // further children
        std::int64_t free;
        std::vector<std::string> expected;
    } const cases[] = {
        // Above the byte threshold (10 MB), but 0.0039 rad wide: folded.
        { "0.0039 rad is folded", 16'100'000'000, { 10'000'000 }, 0, { "big", "#small" } },
        { "0.0040 rad is drawn", 15'690'000'000, { 10'000'000 }, 0, { "big", "n0" } },
        // Threshold 50: the small files make a piece of 3 bytes (0.0019 rad) or 4 (0.0025 rad).
        { "bucket of 0.0019 rad is left out", 9997, { 1, 1, 1 }, 0, { "big" } },
        { "bucket of 0.0025 rad is drawn", 9996, { 1, 1, 1, 1 }, 0, { "big", "#small" } },
        { "free space of 0.0006 rad is left out", 10'000, {}, 1, { "big" } },
        { "free space of 0.0013 rad is drawn", 10'000, {}, 2, { "big", "#free" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto root = makeRoot();
        addFile(root, "big", c.big);
        for (std::size_t i = 0; i < c.others.size(); ++i)
            addFile(root, "n" + std::to_string(i), c.others[i]);
        if (c.free > 0)
            addFreeSpace(root, c.free);
        // Worked numbers: n0 is 10,000,000 / 16,110,000,000 × 2π ≈ 0.0039 rad beside the first
        // big, and 0.0040 beside the second; one free byte in 10,001 is 2π / 10,001 ≈ 0.0006 rad.
        const auto arcs = SunburstLayout::arcs(*root);
        std::vector<std::string> names;
        for (const Arc& arc : arcs)
            names.push_back(nameOf(arc.node));
        EXPECT_EQ(names, c.expected);
        if (c.expected.size() == 1) {
            // A dropped piece is not absorbed by its neighbours; big still ends at its
            // proportional angle, e.g. 2π × 10000 / 10001, leaving a gap.
            EXPECT_LT(arcs.back().a1, kTwoPi - 0.0005) << "the circle keeps an empty sector";
        }
    }
}

TEST(SunburstTest, NothingBeyondSixRings)
{
    // A chain of nine nested folders with a file at the bottom.
    const auto root = makeRoot();
    NodePtr folder = root;
    for (int i = 0; i < 9; ++i)
        folder = addFolder(folder, "d" + std::to_string(i + 1));
    addFile(folder, "file", 1000);
    const auto arcs = SunburstLayout::arcs(*root);
    // Only rings 1–6 are produced, one folder arc each, so d7 to d9 and the file are left out.
    ASSERT_EQ(arcs.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(arcs[static_cast<std::size_t>(i)].depth, i + 1);
        EXPECT_EQ(nameOf(arcs[static_cast<std::size_t>(i)].node), "d" + std::to_string(i + 1));
    }
}

TEST(SunburstTest, RingGeometry)
{
    struct Case {
        double width, height;
        double centerX, centerY;
        // The cases fit outer = min(width, height) / 2 − 6 but at least 20, inner = 0.2 × outer,
        // and a centre at half the view: 800 × 500 gives 244 and 48.8. Between them the first
        // three rings are equally thick and the outer three narrower, e.g. 7.84 for ring 1 against
        // 4.31 for ring 6 in the 112 view.
        std::array<double, 7> bounds;
    } const cases[] = {
        { 112, 112, 56, 56, { 10, 17.8431, 25.6863, 33.5294, 40.1961, 45.6863, 50 } },
        { 800, 500, 400, 250, { 48.8, 87.0745, 125.349, 163.6235, 196.1569, 222.949, 244 } },
        // Views smaller than 52 keep an outer radius of 20.
        { 52, 52, 26, 26, { 4, 7.1373, 10.2745, 13.4118, 16.0784, 18.2745, 20 } },
        { 50, 80, 25, 40, { 4, 7.1373, 10.2745, 13.4118, 16.0784, 18.2745, 20 } },
        { 0, 0, 0, 0, { 4, 7.1373, 10.2745, 13.4118, 16.0784, 18.2745, 20 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " × " << c.height);
        const RingGeometry geometry(c.width, c.height);
        EXPECT_EQ(geometry.centerX, c.centerX);
        EXPECT_EQ(geometry.centerY, c.centerY);
        EXPECT_EQ(geometry.inner, geometry.bounds[0]);
        // Only the outer radius is compared unrounded; the other bounds are compared to 4
        // decimals.
        EXPECT_EQ(geometry.outer(), c.bounds[6]) << "the outer radius is exact";
        for (std::size_t i = 0; i < c.bounds.size(); ++i)
            EXPECT_EQ(round4(geometry.bounds[i]), c.bounds[i]) << "bounds[" << i << "]";
    }
}

TEST(SunburstTest, DepthAtRadius)
{
    const RingGeometry geometry(112, 112);
    // The largest double below the outer radius, still inside ring 6.
    const double below = std::nextafter(geometry.bounds[6], 0.0);
    struct Case {
        double r;
        // Ring i covers the half-open range [bounds[i − 1], bounds[i]); the inner disc, anything
        // at or past the outer radius, and NaN give no ring.
        std::optional<int> ring;
    } const cases[] = {
        { 0, std::nullopt },
        { std::nextafter(10.0, 0.0), std::nullopt },
        { 10, 1 }, // the disc's edge belongs to ring 1
        { 17.8, 1 },
        { geometry.bounds[1], 2 },
        { 30, 3 },
        { 45, 5 },
        { below, 6 },
        { 50, std::nullopt }, // exactly the outer radius
        { 1e300, std::nullopt },
        { std::nan(""), std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(geometry.depthAt(c.r), c.ring) << "r = " << c.r;
}

// The point at `radius` from the centre, `angle` clockwise from 12 o'clock.
std::pair<double, double> pointAt(const RingGeometry& geometry, double radius, double angle)
{
    // Screen y grows downward, so angle 0 lies at centerY − radius and angles grow clockwise.
    return { geometry.centerX + std::sin(angle) * radius, geometry.centerY - std::cos(angle) * radius };
}

double midRadius(const RingGeometry& geometry, int ring)
{
    // Halfway between the ring's inner and outer bound, for rings numbered from 1.
    return (geometry.bounds[static_cast<std::size_t>(ring - 1)] + geometry.bounds[static_cast<std::size_t>(ring)]) / 2;
}

TEST(SunburstTest, HitTest)
{
    const auto root = goldenTree();
    const auto arcs = SunburstLayout::arcs(*root);
    // In the 112 view the disc ends at 10 and ring 6 at 50; golden arcs put a at 0–1.885, the
    // root's bucket at 3.1102–π, and the free wedge from π to 2π through ring 6.
    const RingGeometry geometry(112, 112);
    struct Case {
        const char* name;
        int ring; // 0: the given radius instead
        double radius;
        double angle;
        bool center;
        const char* hit; // nullptr: no arc
    } const cases[] = {
        { "centre", 0, 5, 1, true, nullptr },
        { "disc edge is ring 1", 0, 10, 0.1, false, "a" },
        { "ring 1", 1, 0, 0.1, false, "a" },
        { "ring 2 below a", 2, 0, 0.1, false, "a1" },
        { "ring 3 below a file", 3, 0, 0.1, false, nullptr },
        { "a's small items", 2, 0, 1.88, false, "#small" },
        { "root's small items", 1, 0, 3.12, false, "#small" },
        { "free wedge, ring 1", 1, 0, 4, false, "#free" },
        { "free wedge, ring 6", 6, 0, 4, false, "#free" },
        { "just left of 12 o'clock", 3, 0, kTwoPi - 0.01, false, "#free" },
        { "beyond the outer ring", 0, 50.5, 4, false, nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const double radius = c.ring > 0 ? midRadius(geometry, c.ring) : c.radius;
        const auto [x, y] = pointAt(geometry, radius, c.angle);
        // hit reports separately whether the point lies in the central disc and which arc index,
        // if any, covers it.
        const auto result = SunburstLayout::hit(x, y, geometry, arcs);
        EXPECT_EQ(result.center, c.center);
        ASSERT_EQ(result.arc.has_value(), c.hit != nullptr);
        if (c.hit) {
            EXPECT_EQ(nameOf(arcs[*result.arc].node), c.hit);
        }
    }

    // Exactly on the disc's edge along an axis, where the distance is exact.
    EXPECT_FALSE(SunburstLayout::hit(56, 46, geometry, arcs).center);
    EXPECT_TRUE(SunburstLayout::hit(56, 46.000001, geometry, arcs).center);
}

TEST(SunburstTest, HitPrefersTheFirstArcInListOrder)
{
    const RingGeometry geometry(112, 112);
    const auto first = makeRoot("/first");
    const auto second = makeRoot("/second");
    // The first arc spans rings 1–3 and the second ring 2 over the same angles; at ring 2 both
    // cover the point, and the earlier index wins.
    const std::vector<Arc> arcs {
        { first, 0, 1, 1, 0, 3, 0 },
        { second, 0, 1, 2, 0, std::nullopt, 0 },
    };
    const auto [x, y] = pointAt(geometry, midRadius(geometry, 2), 0.5);
    EXPECT_EQ(SunburstLayout::hit(x, y, geometry, arcs).arc, 0u);
}

TEST(SunburstTest, SizeLinesSplitAtEveryKindOfSpace)
{
    using l10n::AppLanguage;
    struct Case {
        AppLanguage language;
        std::int64_t bytes;
        // sizeLines splits the formatted size at ordinary, no-break and narrow no-break spaces,
        // one string per line, so French digit grouping gives the largest size three lines, and
        // zero yields a single word.
        std::vector<std::string> lines;
    } const cases[] = {
        { AppLanguage::english, 12'345'678'901, { "12.35", "GB" } },
        { AppLanguage::english, 1, { "1", "byte" } },
        { AppLanguage::english, 0, { "Zero" } },
        // German and French separate number and unit with U+00A0 or U+202F, French also digit groups.
        { AppLanguage::german, 12'345'678'901, { "12,35", "GB" } },
        { AppLanguage::german, 1'500'000, { "1,5", "MB" } },
        { AppLanguage::french, 1'500'000, { "1,5", "Mo" } },
        { AppLanguage::french, 9'223'370'000'000'000'000, { "9", "223,37", "Po" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << l10n::code(c.language) << " " << c.bytes);
        // The size is formatted in the language chosen through this CurrentLanguage object.
        const l10n::CurrentLanguage language(c.language);
        EXPECT_EQ(SunburstLayout::sizeLines(c.bytes), c.lines);
    }
}

// An arc in ring `ring` of `geometry` centred on angle `mid` whose length at mid radius is `length`.
Arc arcOfLength(const RingGeometry& geometry, int ring, double mid, double length, int colorIndex = 0)
{
    // The half angle is length / mid radius / 2, so the arc measured at its mid radius is exactly
    // `length` long.
    const double half = length / midRadius(geometry, ring) / 2;
    return { nullptr, mid - half, mid + half, ring, colorIndex, std::nullopt, 0 };
}

TEST(SunburstTest, LabelOrientationAndShortening)
{
    // 600 × 600: ring 1 is 46.1 thick (V = 45.1), ring 6 is 25.4 (V = 24.4).
    const RingGeometry geometry(600, 600);
    const std::string latin = "abcdefghijklmnop"; // 16 code points
    const std::string accented = "ÄÖÜäöüßéèêëïîôûç"; // 16 code points, 32 bytes
    // 🗂 followed by U+FE0F counts as two code points, and shortening keeps 🗂 while dropping the
    // selector, so cuts follow code points rather than displayed symbols.
    const std::string emoji = "📁📂🗂️abcdefghijklm"; // 📁 📂 🗂 U+FE0F, then 12 letters: 16 code points
    struct Case {
        const char* name;
        int ring;
        double length; // u
        int colorIndex;
        const std::string& text;
        double textWidth, textHeight;
        ArcLabelKind kind;
        // The cases fit these rules. Along the ring, the width must fit u with some margin and the
        // height plus 4 must fit V. Across, the width must fit V and u must clear the height by
        // more than 1. Otherwise a shortened label keeps trunc((u − 8) / width × code points)
        // characters, the ellipsis included, and needs at least 4 of them and u ≥ 40. An arc under
        // 16 gets nothing.
        std::string shown;
    } const cases[] = {
        { "fits along", 1, 100, 0, latin, 90, 16, ArcLabelKind::tangential, latin },
        { "fits along but the ring is too thin", 6, 100, 0, latin, 80, 23, ArcLabelKind::none, "" },
        { "fits across", 1, 30, 0, latin, 30, 16, ArcLabelKind::radial, latin },
        { "fits across but the arc is too short", 1, 17, 0, latin, 30, 16, ArcLabelKind::none, "" },
        // n = trunc((42 - 8) / 128 × 16) = 4 characters, one of them the ellipsis.
        { "shortened to three", 1, 42, 0, latin, 128, 16, ArcLabelKind::shortened, "abc…" },
        { "shortened, multi-byte", 1, 42, 0, accented, 128, 16, ArcLabelKind::shortened, "ÄÖÜ…" },
        { "shortened, four-byte", 1, 42, 0, emoji, 128, 16, ArcLabelKind::shortened, "📁📂🗂…" },
        { "shortened to more", 1, 100, 0, latin, 200, 16, ArcLabelKind::shortened, "abcdef…" },
        // trunc(34 / 150 × 16) = 3: fewer than four characters would fit.
        { "fewer than four characters fit", 1, 42, 0, latin, 150, 16, ArcLabelKind::none, "" },
        { "shortened needs u ≥ 40", 1, 39.5, 0, latin, 128, 16, ArcLabelKind::none, "" },
        { "shortened needs V ≥ th + 4", 1, 42, 0, latin, 128, 42, ArcLabelKind::none, "" },
        { "arc shorter than 16", 1, 15.9, 0, latin, 1, 1, ArcLabelKind::none, "" },
        { "the free wedge has no label", 1, 300, kFreeSpaceColor, latin, 10, 10, ArcLabelKind::none, "" },
        { "small items are labelled", 1, 300, kSmallObjectsColor, latin, 80, 16, ArcLabelKind::tangential, latin },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Arc arc = arcOfLength(geometry, c.ring, 1.0, c.length, c.colorIndex);
        const ArcLabel label = SunburstLayout::label(arc, geometry, c.text, c.textWidth, c.textHeight);
        EXPECT_EQ(label.kind, c.kind);
        EXPECT_EQ(label.text, c.shown);
        // Only a labelled small-items piece uses the secondary colour.
        EXPECT_EQ(label.secondaryColor, c.kind != ArcLabelKind::none && c.colorIndex == kSmallObjectsColor);
    }

    // A ring thinner than 16 carries no label at all: the 112 × 112 view's ring 6 is 4.3 thick.
    const RingGeometry small(112, 112);
    // In the 112 view ring 6 is 4.3 thick, under 16, so even a full circle has no label room.
    EXPECT_FALSE(SunburstLayout::hasLabelRoom({ nullptr, 0, kTwoPi, 6, 0, std::nullopt, 0 }, small));
    EXPECT_EQ(SunburstLayout::label({ nullptr, 0, kTwoPi, 6, 0, std::nullopt, 0 }, small, "x", 1, 1).kind,
        ArcLabelKind::none);
}

TEST(SunburstTest, LabelPlacementIsNeverUpsideDown)
{
    const RingGeometry geometry(600, 600);
    // rm is ring 1's mid radius, where each label is centred.
    const double rm = midRadius(geometry, 1);
    struct Case {
        double mid;
        bool radial;
        double rotation;
    } const cases[] = {
        { 0.1, false, 0.1 },
        { kPi / 4, false, kPi / 4 },
        { 3 * kPi / 4, false, 3 * kPi / 4 + kPi }, // lower half: turned around
        { kPi, false, 2 * kPi },
        { 7 * kPi / 4, false, 7 * kPi / 4 },
        { kPi / 2, true, 0 }, // across the ring at 3 o'clock: horizontal
        { kPi / 4, true, -kPi / 4 },
        { 3 * kPi / 2, true, 2 * kPi }, // at 9 o'clock: turned around
        { 5 * kPi / 4, true, 7 * kPi / 4 },
    };
    // Along the ring the rotation is the mid angle, across it the mid angle minus π/2, and either
    // is turned by π when its cosine would be negative: radial at 3π/2 gives π, then 2π.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mid " << c.mid << (c.radial ? " radial" : " tangential"));
        const Arc arc = arcOfLength(geometry, 1, c.mid, 30);
        // A 10-wide name fits along the 30-point arc; 25 does not, so it goes across the 45-thick
        // ring.
        const double textWidth = c.radial ? 25 : 10;
        const ArcLabel label = SunburstLayout::label(arc, geometry, "name", textWidth, 12);
        ASSERT_EQ(label.kind, c.radial ? ArcLabelKind::radial : ArcLabelKind::tangential);
        EXPECT_NEAR(label.rotation, c.rotation, 1e-9);
        EXPECT_GE(std::cos(label.rotation), -1e-9);
        // The anchor is the arc's middle at mid radius, placed the same way as pointAt.
        EXPECT_NEAR(label.x, 300 + std::sin(c.mid) * rm, 1e-9);
        EXPECT_NEAR(label.y, 300 - std::cos(c.mid) * rm, 1e-9);
    }
}

TEST(SunburstTest, ShortenedNeverCutsAUtf8Sequence)
{
    struct Case {
        std::string text;
        std::size_t count;
        std::string expected;
    } const cases[] = {
        { "abc", 5, "abc…" }, { "日本語のファイル", 2, "日本…" },
        { "a\xff\xfe"
          "bc",
            3, "a\xff\xfe…" }, // each invalid byte is one character
        { "ab\xe6\x97", 3, "ab\xe6…" }, // a truncated sequence is kept byte by byte
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(SunburstLayout::shortened(c.text, c.count), c.expected);
    }
    // Invalid or incomplete sequences count one per byte, so the five-byte string counts 5 and the
    // encoded surrogate counts 3.
    EXPECT_EQ(SunburstLayout::codePointCount("日本語のファイル"), 8u);
    EXPECT_EQ(SunburstLayout::codePointCount("a\xff\xfe"
                                             "bc"),
        5u);
    EXPECT_EQ(SunburstLayout::codePointCount("\xed\xa0\x80"), 3u) << "an encoded surrogate is invalid";
}

// Invariants over random trees: pre-order, siblings contiguous from their parent's start and
// inside its range, nothing lost but a left-out small-items piece, angles proportional to sizes,
// colours inherited from the depth-1 ancestor, six rings at most.
TEST(SunburstTest, InvariantsOverRandomTrees)
{
    // The deepest ring any seed reaches, checked once after the loop.
    int deepest = 0;
    for (std::uint64_t seed = 1; seed <= 30; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        const auto root = test::randomTree(seed, 8, 10);
        // Every third seed adds free space of (seed mod 5) times the used size: seed 3 adds 3×,
        // and seeds 15 and 30 add an empty free node.
        if (seed % 3 == 0)
            addFreeSpace(root, root->size() * static_cast<std::int64_t>(seed % 5));
        const auto arcs = SunburstLayout::arcs(*root);
        ASSERT_FALSE(arcs.empty());
        const NodePtr free = root->freeNode();
        // Top-level angles are shares of used plus free bytes.
        const double total = static_cast<double>(root->size() + (free ? free->size() : 0));

        // One open ancestor per ring: its arc and the angle where its next child must begin.
        struct Open {
            const Arc* arc = nullptr;
            double next = 0; // where its next child arc must start
        };
        // Whatever the children leave uncovered is a small-items piece too narrow to draw.
        auto close = [](const Open& open) {
            // Only folders with children below the ring limit are checked, since other arcs have
            // no child arcs.
            if (open.arc->depth < kMaxRings && !open.arc->node->children().empty()) {
                EXPECT_LE(open.arc->a1 - open.next, SunburstLayout::kMinBucketAngle + 1e-9);
            }
        };
        std::vector<Open> stack; // the ancestors of the current arc, ring 1 first
        double topNext = 0;
        int nextTopColor = 0;
        bool freeSeen = false;
        for (const Arc& arc : arcs) {
            ASSERT_FALSE(freeSeen) << "the free wedge is last";
            ASSERT_GE(arc.depth, 1);
            ASSERT_LE(arc.lastDepth(), kMaxRings);
            ASSERT_LT(arc.a0, arc.a1);
            ASSERT_LE(arc.a1, kTwoPi + 1e-9);
            deepest = std::max(deepest, arc.depth);
            if (arc.colorIndex == kFreeSpaceColor) {
                freeSeen = true;
                EXPECT_EQ(arc.node, free);
                EXPECT_EQ(arc.depth, 1);
                EXPECT_EQ(arc.depthEnd, kMaxRings);
                // The wedge starts where used space ends, at 2π × used / total, and runs to 2π.
                EXPECT_NEAR(arc.a0, kTwoPi * static_cast<double>(root->size()) / total, 1e-9);
                EXPECT_EQ(arc.a1, kTwoPi);
                continue;
            }
            ASSERT_FALSE(arc.depthEnd);
            // In pre-order an arc is at most one ring deeper than the open stack; popping down to
            // depth − 1 closes finished subtrees and leaves the parent on top.
            ASSERT_LE(static_cast<std::size_t>(arc.depth), stack.size() + 1) << "pre-order: no ring skipped";
            while (stack.size() >= static_cast<std::size_t>(arc.depth)) {
                close(stack.back());
                stack.pop_back();
            }
            const Arc* parent = stack.empty() ? nullptr : stack.back().arc;
            const FileNode& parentNode = parent ? *parent->node : *root;
            const double parentSpan = parent ? parent->a1 - parent->a0 : kTwoPi;
            // At the top level the parent is the whole circle and the total includes free space;
            // below it, the parent arc's span and its node's size are used.
            const double parentTotal = parent ? static_cast<double>(parentNode.size()) : total;
            const bool isBucket = arc.colorIndex == kSmallObjectsColor;
            // A bucket belongs to its folder through smallBucket() rather than as a child.
            if (isBucket)
                EXPECT_EQ(arc.node, parentNode.smallBucket());
            else
                EXPECT_EQ(arc.node->parent().get(), &parentNode);

            // The cursor of whichever level the arc sits in, moved to each arc's end so the next
            // sibling must start there.
            double& next = parent ? stack.back().next : topNext;
            EXPECT_EQ(arc.a0, next) << "siblings follow each other from the parent's start";
            next = arc.a1;
            if (parent) {
                EXPECT_LE(arc.a1, parent->a1 + 1e-9) << "inside the parent's range";
            }
            // For example, a 300-byte child of a 600-byte parent spanning 1 rad must span 0.5 rad.
            EXPECT_NEAR((arc.a1 - arc.a0) / parentSpan, static_cast<double>(arc.node->size()) / parentTotal, 1e-9)
                << "angle proportional to size";
            EXPECT_TRUE(isBucket || arc.a1 - arc.a0 >= SunburstLayout::kMinArcAngle);

            if (isBucket) {
                EXPECT_EQ(arc.hueShift, 0);
            } else if (arc.depth == 1) {
                // Top-level regular arcs take slots 0, 1, 2, … in order, with no hue shift.
                EXPECT_EQ(arc.colorIndex, nextTopColor++);
                EXPECT_EQ(arc.hueShift, 0);
            } else {
                const Arc& top = *stack.front().arc;
                EXPECT_EQ(arc.colorIndex, top.colorIndex);
                // k is LevelColors' factor with the depth-1 ancestor's share of the circle as
                // topShare; since the shift is k × (middle − 0.5), its size stays within k / 2.
                const double k = 0.15 + 0.5 * (top.a1 - top.a0) / kTwoPi;
                EXPECT_LE(std::abs(arc.hueShift), k / 2 + 1e-12) << "hues fan out around the ancestor's";
            }
            // The arc becomes the open parent for deeper arcs that follow, its children starting
            // at its a0.
            stack.push_back({ &arc, arc.a0 });
        }
        for (const Open& open : stack)
            close(open);
        const double topEnd = free ? kTwoPi * static_cast<double>(root->size()) / total : kTwoPi;
        // Top-level arcs must reach the free wedge's start, or 2π when there is no free space,
        // short by at most a dropped bucket.
        EXPECT_LE(topEnd - topNext, SunburstLayout::kMinBucketAngle + 1e-9);
    }
    // At least one random tree reaches the ring limit, so the depth cap is exercised.
    EXPECT_EQ(deepest, kMaxRings) << "the trees reach the ring limit";
}

} // namespace
} // namespace vaskoro::diagrams
