/*
 * Checks the colour rules of diagrams::Theme, through table cases and through HSB measurements of
 * its output. The rules covered are palette slot wrapping, light-scheme darkening, per-depth
 * brightness and saturation limits, hue shifts that wrap past 1, palette hue bands and the
 * aggregate grey. It also checks that RGB↔HSB conversion round-trips every palette's base colours.
 * The last tests touch process-wide state: the selected palette, which is put back to standard,
 * and the current language used by the title lookups.
 */
#include "diagrams/Theme.h"

#include "diagrams/DiagramPalette.h"
#include "diagrams/ViewMode.h"
#include "l10n/L10n.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vaskoro::diagrams
{
namespace
{

// Rounds to four decimals so band checks ignore float noise: 0.5400000001 compares as 0.54.
double round4(double value)
{
    return std::round(value * 10000) / 10000;
}

// Compares per channel within 1e-4, since expected values are written as products such as 0.36 ×
// 0.88.
void expectColor(Rgb actual, Rgb expected)
{
    EXPECT_NEAR(actual.r, expected.r, 1e-4);
    EXPECT_NEAR(actual.g, expected.g, 1e-4);
    EXPECT_NEAR(actual.b, expected.b, 1e-4);
}

TEST(ThemeTest, ColourEdgeCases)
{
    using P = DiagramPalette;
    constexpr auto light = ColorScheme::light;
    constexpr auto dark = ColorScheme::dark;
    // Each case feeds palette, slot index, depth, scheme and hue shift to Theme::color. The wrap
    // cases show twelve slots: 12 maps to slot 0 and −1 to slot 11. The light top-level case
    // passes a shift of 0.7 yet expects the plain colour times 0.88, so depth 1 takes no shift.
    struct Case {
        const char* name;
        P palette;
        int index;
        int depth;
        ColorScheme scheme;
        double hueShift;
        Rgb expected;
    } const cases[] = {
        { "top level, dark: the pure colour", P::standard, 1, 1, dark, 0, { 0.36, 0.78, 0.98 } },
        { "top level, light: darkened", P::standard, 1, 1, light, 0.7, { 0.36 * 0.88, 0.78 * 0.88, 0.98 * 0.88 } },
        { "index 12 is slot 0", P::standard, 12, 1, dark, 0, { 0.83, 0.97, 0.36 } },
        { "index -1 is slot 11", P::standard, -1, 1, dark, 0, { 0.95, 0.55, 0.55 } },
        { "black and white top level, light", P::blackWhite, 0, 1, light, 0, Rgb::grey(0.8624) },
        { "grey slot deeper, light: clamped then capped", P::blackWhite, 0, 2, light, 0, Rgb::grey(0.85) },
        { "grey slot deeper, dark: clamped", P::blackWhite, 0, 2, dark, 0, Rgb::grey(0.96) },
        { "grey slot, negative shift, floor", P::blackWhite, 11, 2, dark, -0.5, Rgb::grey(0.15) },
        { "contrast slot 7 is grey", P::contrast, 7, 3, dark, 0.1, Rgb::grey(0.6 + 0.06 + 0.06) },
    };
    for (const auto& c : cases) {
        // Tags any failure with the case name, since all cases share one loop.
        SCOPED_TRACE(c.name);
        expectColor(Theme::color(c.palette, c.index, c.depth, c.scheme, c.hueShift), c.expected);
    }
}

TEST(ThemeTest, DeeperPiecesFollowTheSaturationAndBrightnessRules)
{
    // standard slot 1 at depth 5, light: brightness 0.83, saturation capped at 0.50.
    const Hsb deep = toHsb(Theme::color(DiagramPalette::standard, 1, 5, ColorScheme::light, 0));
    EXPECT_NEAR(deep.b, 0.83, 1e-9);
    EXPECT_NEAR(deep.s, 0.50, 1e-9);
    // Depth changes brightness and saturation but keeps slot 1's hue.
    EXPECT_NEAR(deep.h, toHsb({ 0.36, 0.78, 0.98 }).h, 1e-9);

    // A hue shift of 0.3 on a hue of 0.9 wraps to 0.2.
    const Rgb base = fromHsb({ 0.9, 0.8, 0.9 });
    // This only confirms the conversion keeps a 0.9 hue; the wrap itself is measured on standard
    // slot 3 below.
    EXPECT_NEAR(toHsb(base).h, 0.9, 1e-9);
    // Slot 3's base colour is written out in the expectation, and its hue plus 0.3 is taken modulo
    // 1 to match the wrap.
    const double shifted = toHsb(Theme::color(DiagramPalette::standard, 3, 2, ColorScheme::dark, 0.3)).h;
    EXPECT_NEAR(shifted, std::fmod(toHsb({ 0.94, 0.31, 0.63 }).h + 0.3, 1.0), 1e-9);

    // Bands: mono stays in blues, traffic between green and orange, both more saturated.
    for (double shift : { -1.0, -0.2, 0.0, 0.4, 1.0 }) {
        SCOPED_TRACE(shift);
        const Hsb mono = toHsb(Theme::color(DiagramPalette::mono, 4, 3, ColorScheme::light, shift));
        // Rounding first keeps a hue of 0.53999999 from failing the 0.54 bound.
        EXPECT_GE(round4(mono.h), 0.54);
        EXPECT_LE(round4(mono.h), 0.66);
        const Hsb traffic = toHsb(Theme::color(DiagramPalette::traffic, 5, 3, ColorScheme::light, shift));
        EXPECT_LE(round4(traffic.h), 0.36);
    }
    // Twelve levels deep in dark scheme, brightness has reached 1.0 and saturation 0.22, the
    // limits for deep pieces.
    const Hsb darkDeep = toHsb(Theme::color(DiagramPalette::standard, 2, 12, ColorScheme::dark, 0));
    EXPECT_NEAR(darkDeep.b, 1.0, 1e-9);
    EXPECT_NEAR(darkDeep.s, 0.22, 1e-9);
}

TEST(ThemeTest, AggregateGreyHasFloorAndCap)
{
    // With the first argument at 1 and at 10, light grey darkens from 0.69 to 0.45 while dark grey
    // lightens from 0.44 to 0.65.
    expectColor(Theme::aggregateArc(10, ColorScheme::light), Rgb::grey(0.45));
    expectColor(Theme::aggregateArc(10, ColorScheme::dark), Rgb::grey(0.65));
    expectColor(Theme::aggregateArc(1, ColorScheme::light), Rgb::grey(0.69));
    expectColor(Theme::aggregateArc(1, ColorScheme::dark), Rgb::grey(0.44));
}

TEST(ThemeTest, HsbConversionRoundTrips)
{
    // Every base colour of every palette must survive toHsb then fromHsb within the 1e-4
    // tolerance.
    for (const auto palette : kAllPalettes) {
        for (const Rgb& color : baseColors(palette))
            expectColor(fromHsb(toHsb(color)), color);
    }
}

TEST(ThemeTest, SelectedPaletteDrivesTheShortForm)
{
    // The palette is process-wide state read by the short form of color, so it is reset to
    // standard for the tests that follow.
    Theme::setSelectedPalette(DiagramPalette::ocean);
    expectColor(Theme::color(0, 1, ColorScheme::dark, 0), { 0.05, 0.4, 0.7 });
    Theme::setSelectedPalette(DiagramPalette::standard);
}

TEST(ChartKindsTest, RawValuesAndTitles)
{
    for (const auto mode : kAllViewModes)
        EXPECT_EQ(viewModeFromRaw(rawValue(mode)), mode);
    // A raw value that is not one of the listed modes yields nullopt rather than a default.
    EXPECT_EQ(viewModeFromRaw("Sunburst"), std::nullopt);
    for (const auto palette : kAllPalettes)
        EXPECT_EQ(paletteFromRaw(rawValue(palette)), palette);
    EXPECT_EQ(rawValue(DiagramPalette::blackWhite), "blackWhite");

    // Titles come from the current language, so each group of expectations first sets that
    // language.
    l10n::L10n::setCurrent(l10n::AppLanguage::english);
    EXPECT_EQ(title(ViewMode::icicle), "Icicle chart");
    EXPECT_EQ(description(ViewMode::tree), "Expandable list with colored size bars.");
    EXPECT_EQ(title(DiagramPalette::mono), "Shades of blue");
    l10n::L10n::setCurrent(l10n::AppLanguage::german);
    EXPECT_EQ(title(ViewMode::icicle), "Eiszapfen-Diagramm");
    EXPECT_EQ(title(DiagramPalette::blackWhite), "Schwarz-Weiß");
}

} // namespace
} // namespace vaskoro::diagrams
