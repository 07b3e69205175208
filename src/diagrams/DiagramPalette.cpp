/*
 * Maps each DiagramPalette to one row of a constant table holding its stored raw name, an
 * untranslated title and its twelve base colours. Every lookup goes through info(), which indexes
 * the table by the enum's underlying value. paletteFromRaw does the reverse mapping by searching
 * the raw names in kAllPalettes order. The rows, the enumerators and kAllPalettes must therefore
 * stay in the same order.
 */
#include "DiagramPalette.h"

#include "l10n/L10n.h"

namespace vaskoro::diagrams
{

namespace
{

// raw is the identifier that paletteFromRaw compares against; title is the untranslated text
// passed to the translator on each title() call.
struct PaletteInfo {
    std::string_view raw;
    std::string_view title;
    std::array<Rgb, kPaletteSlots> colors;
};

// Row i belongs to the enumerator with value i, so a palette is added or moved in the enum, in
// kAllPalettes and here together. More rows than kAllPalettes.size() fail to compile; fewer rows
// compile, and the missing trailing rows are value-initialized.
constexpr std::array<PaletteInfo, kAllPalettes.size()> kInfo { {
    { "standard", "Standard",
        { { { 0.83, 0.97, 0.36 }, { 0.36, 0.78, 0.98 }, { 0.69, 0.27, 0.94 }, { 0.94, 0.31, 0.63 },
            { 0.94, 0.31, 0.38 }, { 0.97, 0.6, 0.4 }, { 0.98, 0.87, 0.45 }, { 0.4, 0.93, 0.74 }, { 0.45, 0.52, 0.98 },
            { 0.75, 0.6, 0.95 }, { 0.3, 0.8, 0.8 }, { 0.95, 0.55, 0.55 } } } },
    { "pastel", "Pastell",
        { { { 0.78, 0.92, 0.6 }, { 0.62, 0.82, 0.96 }, { 0.8, 0.66, 0.94 }, { 0.96, 0.65, 0.8 }, { 0.96, 0.64, 0.66 },
            { 0.97, 0.78, 0.62 }, { 0.98, 0.92, 0.65 }, { 0.66, 0.94, 0.82 }, { 0.68, 0.74, 0.97 },
            { 0.84, 0.76, 0.95 }, { 0.62, 0.86, 0.86 }, { 0.96, 0.76, 0.76 } } } },
    { "ocean", "Ozean",
        { { { 0.05, 0.4, 0.7 }, { 0.1, 0.55, 0.8 }, { 0.15, 0.7, 0.85 }, { 0.2, 0.8, 0.8 }, { 0.25, 0.75, 0.65 },
            { 0.3, 0.65, 0.5 }, { 0.2, 0.45, 0.6 }, { 0.35, 0.55, 0.85 }, { 0.45, 0.7, 0.9 }, { 0.55, 0.85, 0.85 },
            { 0.4, 0.8, 0.7 }, { 0.15, 0.55, 0.55 } } } },
    { "sunset", "Sonnenuntergang",
        { { { 0.95, 0.35, 0.3 }, { 0.97, 0.55, 0.25 }, { 0.98, 0.72, 0.25 }, { 0.96, 0.85, 0.4 }, { 0.85, 0.3, 0.45 },
            { 0.7, 0.3, 0.55 }, { 0.55, 0.3, 0.6 }, { 0.98, 0.6, 0.5 }, { 0.9, 0.45, 0.35 }, { 0.8, 0.25, 0.35 },
            { 0.95, 0.75, 0.55 }, { 0.65, 0.25, 0.45 } } } },
    { "contrast", "Kontrastreich",
        { { { 0.9, 0.62, 0 }, { 0.34, 0.71, 0.91 }, { 0, 0.62, 0.45 }, { 0.94, 0.89, 0.26 }, { 0, 0.45, 0.7 },
            { 0.84, 0.37, 0 }, { 0.8, 0.47, 0.65 }, { 0.6, 0.6, 0.6 }, { 0.45, 0.8, 0.7 }, { 0.95, 0.7, 0.8 },
            { 0.35, 0.35, 0.75 }, { 0.75, 0.75, 0.35 } } } },
    { "mono", "Blautöne",
        { { { 0.16, 0.41, 0.78 }, { 0.05, 0.27, 0.52 }, { 0.48, 0.76, 0.96 }, { 0.15, 0.3, 0.68 }, { 0.33, 0.62, 0.88 },
            { 0.03, 0.16, 0.42 }, { 0.33, 0.5, 0.74 }, { 0.67, 0.84, 0.98 }, { 0.17, 0.26, 0.58 }, { 0.24, 0.57, 0.92 },
            { 0.43, 0.55, 0.82 }, { 0.1, 0.33, 0.64 } } } },
    { "traffic", "Ampelgradient",
        { { { 0.13, 0.7, 0.27 }, { 0.52, 0.8, 0.2 }, { 0.98, 0.85, 0.1 }, { 0.99, 0.62, 0.08 }, { 0.95, 0.38, 0.12 },
            { 0.86, 0.16, 0.14 }, { 0.05, 0.58, 0.22 }, { 0.72, 0.84, 0.15 }, { 0.99, 0.75, 0.08 }, { 0.97, 0.5, 0.1 },
            { 0.9, 0.24, 0.14 }, { 0.7, 0.12, 0.1 } } } },
    { "blackWhite", "Schwarz-Weiß",
        { { Rgb::grey(0.98), Rgb::grey(0.82), Rgb::grey(0.66), Rgb::grey(0.5), Rgb::grey(0.36), Rgb::grey(0.24),
            Rgb::grey(0.9), Rgb::grey(0.74), Rgb::grey(0.58), Rgb::grey(0.43), Rgb::grey(0.3), Rgb::grey(0.2) } } },
} };

const PaletteInfo& info(DiagramPalette palette)
{
    // Precondition: palette is one of the eight enumerators. The cast makes standard row 0 and
    // blackWhite row 7, with no range check.
    return kInfo[static_cast<std::size_t>(palette)];
}

} // namespace

std::string_view rawValue(DiagramPalette palette)
{
    return info(palette).raw;
}

std::optional<DiagramPalette> paletteFromRaw(std::string_view raw)
{
    // Exact, case-sensitive comparison in kAllPalettes order; a string that matches no row gives
    // nullopt.
    for (const DiagramPalette palette : kAllPalettes) {
        if (info(palette).raw == raw)
            return palette;
    }
    return std::nullopt;
}

std::string title(DiagramPalette palette)
{
    // Translated anew on every call, so the result follows a change of interface language.
    return l10n::L10n::translate(info(palette).title);
}

const std::array<Rgb, kPaletteSlots>& baseColors(DiagramPalette palette)
{
    // A reference into the static table, valid for the whole run of the program.
    return info(palette).colors;
}

} // namespace vaskoro::diagrams
