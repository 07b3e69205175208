/*
 * Converts colours between RGB and HSB and derives every chart piece's colour from a palette slot,
 * a nesting depth, the light or dark scheme and a hue shift. The overload without a palette reads
 * the process-wide selected palette and forwards to the palette overload. That overload returns
 * the slot's base colour at depth 1 and otherwise rebuilds it through toHsb and fromHsb, with
 * capped saturation and depth-dependent brightness. Near-grey base colours stay grey and only
 * change brightness.
 */
#include "Theme.h"

#include <algorithm>
#include <cmath>

namespace vaskoro::diagrams
{

Hsb toHsb(Rgb color)
{
    const double max = std::max({ color.r, color.g, color.b });
    const double min = std::min({ color.r, color.g, color.b });
    const double delta = max - min;
    // Saturation is 0 for black, so max = 0 never divides; brightness is the largest channel.
    Hsb hsb { 0, max > 0 ? delta / max : 0, max };
    if (delta > 0) {
        double hue = 0;
        // The hue is found in sixths from whichever channel is largest, then divided by 6: (1,0,0)
        // gives 0, and (0,1,0) gives 2/6.
        if (max == color.r)
            hue = (color.g - color.b) / delta;
        else if (max == color.g)
            hue = 2 + (color.b - color.r) / delta;
        else
            hue = 4 + (color.r - color.g) / delta;
        hue /= 6;
        // The red sector goes negative when b > g, for example (1,0,0.5) gives −1/12, which wraps
        // to 11/12.
        if (hue < 0)
            hue += 1;
        hsb.h = hue;
    }
    return hsb;
}

Rgb fromHsb(Hsb color)
{
    // Wraps any hue into [0,1) and scales it to sector units: h = 1.25 gives 1.5, which is sector
    // 1 with f = 0.5.
    const double h = (color.h - std::floor(color.h)) * 6;
    // For a tiny negative hue, h − floor(h) rounds to 1 and h reaches 6; the modulo folds that
    // back to sector 0.
    const auto sector = static_cast<int>(std::floor(h)) % 6;
    const double f = h - std::floor(h);
    const double v = color.b;
    const double p = v * (1 - color.s);
    const double q = v * (1 - color.s * f);
    const double t = v * (1 - color.s * (1 - f));
    switch (sector) {
    case 0:
        return { v, t, p };
    case 1:
        return { q, v, p };
    case 2:
        return { p, v, t };
    case 3:
        return { p, q, v };
    case 4:
        return { t, p, v };
    default:
        return { v, p, q };
    }
}

Rgb Theme::color(int index, int depth, ColorScheme scheme, double hueShift)
{
    return color(selectedPalette(), index, depth, scheme, hueShift);
}

Rgb Theme::color(DiagramPalette palette, int index, int depth, ColorScheme scheme, double hueShift)
{
    const bool dark = scheme == ColorScheme::dark;
    // The double modulo maps negative indices into 0…11 as well, for example −1 to 11.
    const auto slot = static_cast<std::size_t>(((index % 12) + 12) % 12);
    const Rgb base = baseColors(palette)[slot];
    const Hsb hsb = toHsb(base);

    // Depth 1 gets the pure base colour, dimmed to 88 % in the light scheme.
    if (depth <= 1) {
        const double f = dark ? 1.0 : 0.88;
        return { base.r * f, base.g * f, base.b * f };
    }

    // A near-grey has no usable hue, so its red channel is offset by the hue shift and depth: base
    // 0.5, shift 0.1 and depth 3 give 0.62.
    if (hsb.s < 0.05) {
        double white = std::clamp(base.r + 0.6 * hueShift + 0.03 * (depth - 1), 0.15, 0.96);
        if (!dark)
            white = std::min(white, 0.85);
        return Rgb::grey(white);
    }

    const double d = depth - 2;
    double hue = 0;
    if (palette == DiagramPalette::mono)
        hue = std::clamp(hsb.h + 0.12 * hueShift, 0.54, 0.66);
    else if (palette == DiagramPalette::traffic)
        hue = std::clamp(hsb.h + 0.1 * hueShift, 0.0, 0.36);
    else
        hue = hsb.h + hueShift - std::floor(hsb.h + hueShift);

    // The cap falls with depth, for example dark at depth 4 (d = 2) gives 0.48, with a floor of
    // 0.22 dark or 0.30 light.
    double cap = dark ? std::max(0.58 - 0.05 * d, 0.22) : std::max(0.62 - 0.04 * d, 0.30);
    if (palette == DiagramPalette::mono)
        cap += 0.25;
    else if (palette == DiagramPalette::traffic)
        cap += 0.35;
    const double saturation = std::min(cap, hsb.s);
    // Brightness rises with depth in the dark scheme (up to 1.0) and falls in the light one (down
    // to 0.70).
    const double brightness = dark ? std::min(0.90 + 0.02 * d, 1.0) : std::max(0.92 - 0.03 * d, 0.70);
    return fromHsb({ hue, saturation, brightness });
}

Rgb Theme::aggregateArc(int depth, ColorScheme scheme)
{
    // Dark: depth 2 gives 0.48, and the value is capped at 0.65; light: it darkens with depth,
    // down to 0.45.
    return Rgb::grey(
        scheme == ColorScheme::dark ? std::min(0.40 + 0.04 * depth, 0.65) : std::max(0.72 - 0.03 * depth, 0.45));
}

} // namespace vaskoro::diagrams
