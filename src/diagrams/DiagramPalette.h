#pragma once

#include "Color.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace vaskoro::diagrams
{

// The eight colour schemes, in their fixed order.
enum class DiagramPalette { standard, pastel, ocean, sunset, contrast, mono, traffic, blackWhite };

inline constexpr std::array<DiagramPalette, 8> kAllPalettes {
    DiagramPalette::standard,
    DiagramPalette::pastel,
    DiagramPalette::ocean,
    DiagramPalette::sunset,
    DiagramPalette::contrast,
    DiagramPalette::mono,
    DiagramPalette::traffic,
    DiagramPalette::blackWhite,
};

inline constexpr std::size_t kPaletteSlots = 12;

std::string_view rawValue(DiagramPalette palette);
std::optional<DiagramPalette> paletteFromRaw(std::string_view raw);
// Translated into the current interface language.
std::string title(DiagramPalette palette);
// The palette's 12 base colours.
const std::array<Rgb, kPaletteSlots>& baseColors(DiagramPalette palette);

} // namespace vaskoro::diagrams
