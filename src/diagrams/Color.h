#pragma once

namespace vaskoro::diagrams
{

// An opaque sRGB colour, channels in 0…1. The chart widgets turn it into their own colour type.
struct Rgb {
    double r = 0;
    double g = 0;
    double b = 0;

    static constexpr Rgb grey(double white) { return { white, white, white }; }
    bool operator==(const Rgb&) const = default;
};

// Light or dark appearance of the window the chart is drawn in.
enum class ColorScheme { light, dark };

} // namespace vaskoro::diagrams
