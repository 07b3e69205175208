#pragma once

#include "Color.h"
#include "DiagramPalette.h"

#include <atomic>

namespace vaskoro::diagrams
{

// Hue, saturation and brightness, each in 0…1.
struct Hsb {
    double h = 0;
    double s = 0;
    double b = 0;
};

Hsb toHsb(Rgb color);
Rgb fromHsb(Hsb color);

// The one place a chart piece's colour comes from, so a node has the same colour everywhere.
class Theme
{
public:
    // The palette every colour is taken from; the model keeps it equal to the user's choice.
    static DiagramPalette selectedPalette() { return s_palette.load(std::memory_order_relaxed); }
    static void setSelectedPalette(DiagramPalette palette) { s_palette.store(palette, std::memory_order_relaxed); }

    // The colour of a piece with colour index `index` (a palette slot, taken modulo 12) at
    // nesting depth `depth` (1 = children of the displayed root), shifted by `hueShift`.
    static Rgb color(int index, int depth, ColorScheme scheme, double hueShift);
    static Rgb color(DiagramPalette palette, int index, int depth, ColorScheme scheme, double hueShift);

    // The neutral grey of an aggregate piece in the largest-files list.
    static Rgb aggregateArc(int depth, ColorScheme scheme);

    // The flat grey of a small-objects bucket (colour index -2).
    static Rgb smallObjects(ColorScheme scheme) { return Rgb::grey(scheme == ColorScheme::dark ? 0.24 : 0.84); }

private:
    static inline std::atomic<DiagramPalette> s_palette { DiagramPalette::standard };
};

} // namespace vaskoro::diagrams
