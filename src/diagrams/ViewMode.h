#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace vaskoro::diagrams
{

// The six chart kinds, in their fixed order.
enum class ViewMode { sunburst, treemap, icicle, circles, voronoi, tree };

inline constexpr std::array<ViewMode, 6> kAllViewModes { ViewMode::sunburst, ViewMode::treemap, ViewMode::icicle,
    ViewMode::circles, ViewMode::voronoi, ViewMode::tree };

std::string_view rawValue(ViewMode mode);
std::optional<ViewMode> viewModeFromRaw(std::string_view raw);
// Translated into the current interface language.
std::string title(ViewMode mode);
std::string description(ViewMode mode);

} // namespace vaskoro::diagrams
