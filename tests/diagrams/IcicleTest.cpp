/*
 * Checks IcicleLayout, which draws the sunburst's Arc list as stacked horizontal bands. Angle maps
 * linearly to x, from 0 at the left edge to 2π at the right, and ring depth maps to a band row
 * under the root band at row 0. The cases cover band height, arc rectangles, which pieces are too
 * thin to draw, hit testing back to an arc index, and which label text fits a rectangle.
 */
#include "diagrams/Icicle.h"

#include "TestTrees.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace vaskoro::diagrams
{
namespace
{

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2 * kPi;

TEST(IcicleTest, BandHeight)
{
    // Each case fits viewHeight / rows capped at 72: 350 / 7 = 50, while 700 / 7 = 100 is capped,
    // and zero height or zero rows gives 0.
    struct Case {
        double viewHeight;
        int rows;
        double band;
    } const cases[] = {
        { 700, 7, 72 }, // not 100: bands are at most 72 high, the rest of the view stays empty
        { 504, 7, 72 },
        { 350, 7, 50 },
        { 140, 7, 20 },
        { 0, 7, 0 },
        { 300, 0, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(IcicleLayout::bandHeight(c.viewHeight, c.rows), c.band) << c.viewHeight << " / " << c.rows;
}

TEST(IcicleTest, ArcsBecomeRectangles)
{
    // With width 400 and 50-point bands, x = a0 / 2π × 400 and y = depth × 50, so the quarter from
    // π/2 lands at x 100, width 100, y 100. An arc with depthEnd covers depth through depthEnd, so
    // the free wedge over rings 1–6 is 6 × 50 = 300 high.
    struct Case {
        const char* name;
        Arc arc;
        Rect rect;
    } const cases[] = {
        { "quarter in ring 2", { nullptr, kPi / 2, kPi, 2, 0, std::nullopt, 0 }, { 100, 100, 100, 50 } },
        { "full circle in ring 1", { nullptr, 0, kTwoPi, 1, 0, std::nullopt, 0 }, { 0, 50, 400, 50 } },
        { "free wedge: a column through rings 1-6", { nullptr, kPi, kTwoPi, 1, kFreeSpaceColor, 6, 0 },
            { 200, 50, 200, 300 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Rect rect = IcicleLayout::rect(c.arc, 400, 50);
        EXPECT_DOUBLE_EQ(rect.x, c.rect.x);
        EXPECT_DOUBLE_EQ(rect.y, c.rect.y);
        EXPECT_DOUBLE_EQ(rect.width, c.rect.width);
        EXPECT_DOUBLE_EQ(rect.height, c.rect.height);
    }
    // The root takes row 0, above ring 1, across the full width.
    EXPECT_EQ(IcicleLayout::rootBand(400, 50), (Rect { 0, 0, 400, 50 }));
}

TEST(IcicleTest, PiecesOfHalfAPointOrLessAreNotDrawn)
{
    EXPECT_FALSE(IcicleLayout::isDrawn({ 10, 50, 0.5, 50 }));
    EXPECT_FALSE(IcicleLayout::isDrawn({ 10, 50, 0, 50 }));
    EXPECT_TRUE(IcicleLayout::isDrawn({ 10, 50, 0.51, 50 }));
}

TEST(IcicleTest, HitTest)
{
    const auto first = test::makeRoot("/first");
    const auto deep = test::makeRoot("/deep");
    const auto thin = test::makeRoot("/thin");
    const auto free = test::makeRoot("/free");
    // In a 700 × 700 view: bands of 72, 1 rad = 111.41 points.
    const double width = 700;
    // 0.5 / 700 × 2π ≈ 0.0045 rad, half a point: too thin for isDrawn, yet hit still finds it.
    const double sliver = 0.5 / width * kTwoPi; // half a point wide
    // Band 1 holds first over 0–3 rad and free from 4 rad to 2π, which also fills bands 2–6. Band
    // 6 holds deep over 0–1 rad, and band 3 at x 200 (about 1.8 rad) holds nothing.
    const std::vector<Arc> arcs {
        { first, 0, 3, 1, 0, std::nullopt, 0 },
        { deep, 0, 1, 6, 0, std::nullopt, 0 },
        { thin, 3, 3 + sliver, 1, 1, std::nullopt, 0 },
        { free, 4, kTwoPi, 1, kFreeSpaceColor, 6, 0 },
    };
    struct Case {
        const char* name;
        double x, y;
        NodePtr expected;
    } const cases[] = {
        { "band 1, left edge", 0, 100, first },
        { "root band", 10, 30, nullptr },
        { "band 6", 10, 6 * 72 + 1, deep },
        { "below band 6", 10, 7 * 72 + 1, nullptr },
        { "far below the view", 10, 1e30, nullptr },
        { "above the view", 10, -100, nullptr },
        { "half a point wide: still hit", 3.001 / kTwoPi * width, 100, thin },
        { "free column, band 1", 600, 100, free },
        { "free column, band 6", 600, 6 * 72 + 1, free },
        { "empty band", 200, 3 * 72 + 1, nullptr },
        { "the right edge is 2π, outside every arc", width, 100, nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows are whole 72-point bands, so y = 6 × 72 + 1 falls in row 6 and 7 × 72 + 1 finds
        // nothing.
        const auto hit = IcicleLayout::hit(c.x, c.y, width, 700, IcicleLayout::kRows, arcs);
        ASSERT_EQ(hit.has_value(), c.expected != nullptr);
        if (hit) {
            EXPECT_EQ(arcs[*hit].node, c.expected);
        }
    }
    EXPECT_FALSE(IcicleLayout::hit(10, 100, 0, 700, IcicleLayout::kRows, arcs)) << "an empty view";
    EXPECT_FALSE(IcicleLayout::hit(10, 100, width, 700, 0, arcs)) << "no bands";
}

TEST(IcicleTest, WholeWidthPieceIsHitAtTheLeftEdgeOnly)
{
    const auto root = test::makeRoot();
    test::addFile(root, "only", 1000);
    const auto arcs = SunburstLayout::arcs(*root);
    ASSERT_EQ(arcs.size(), 1u);
    const double width = 333;
    // A 210-point view gives 30-point bands, so y = 30 is row 1, the file's band; x equal to the
    // width maps to 2π, outside the half-open range [0, 2π).
    EXPECT_EQ(IcicleLayout::hit(0, 30, width, 210, IcicleLayout::kRows, arcs), 0u);
    EXPECT_EQ(IcicleLayout::hit(std::nextafter(width, 0.0), 30, width, 210, IcicleLayout::kRows, arcs), 0u);
    EXPECT_FALSE(IcicleLayout::hit(width, 30, width, 210, IcicleLayout::kRows, arcs));
}

TEST(IcicleTest, Labels)
{
    // The cases fit these rules: name and size need more than 70 wide and more than 36 high, and a
    // name alone needs more than 56 by 20. Small items are labelled in the secondary colour, and
    // free space never is.
    struct Case {
        const char* name;
        Rect rect;
        int colorIndex;
        IcicleText text;
    } const cases[] = {
        { "large", { 10, 72, 71, 37 }, 0, IcicleText::nameAndSize },
        { "70 wide: name only", { 10, 72, 70, 37 }, 0, IcicleText::name },
        { "36 high: name only", { 10, 72, 71, 36 }, 0, IcicleText::name },
        { "smallest with a name", { 10, 72, 56.01, 20.01 }, 0, IcicleText::name },
        { "56 wide", { 10, 72, 56, 30 }, 0, IcicleText::none },
        { "20 high (a 140-point view)", { 10, 20, 500, 20 }, 0, IcicleText::none },
        { "small items", { 10, 72, 100, 50 }, kSmallObjectsColor, IcicleText::nameAndSize },
        { "free space never", { 10, 72, 300, 300 }, kFreeSpaceColor, IcicleText::none },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Arc arc { nullptr, 0, 1, 1, c.colorIndex, std::nullopt, 0 };
        const IcicleLabel label = IcicleLayout::label(arc, c.rect);
        EXPECT_EQ(label.text, c.text);
        if (c.text == IcicleText::none)
            continue;
        EXPECT_EQ(label.secondaryColor, c.colorIndex == kSmallObjectsColor);
        // Text is clipped to the rectangle inset by (3, 1); the name sits 6 right and 4 down from
        // the corner, and the size line sits 15 below the name.
        EXPECT_EQ(label.clip, c.rect.inset(3, 1));
        EXPECT_EQ(label.nameX, c.rect.x + 6);
        EXPECT_EQ(label.nameY, c.rect.y + 4);
        if (c.text == IcicleText::nameAndSize) {
            EXPECT_EQ(label.sizeX, c.rect.x + 6);
            EXPECT_EQ(label.sizeY, c.rect.y + 19);
        }
    }
}

} // namespace
} // namespace vaskoro::diagrams
