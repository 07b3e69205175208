/*
 * Maps each ViewMode to the raw name it is stored under and to a title and description, which are
 * kept as German text and translated on each call. kInfo is indexed by the enum's numeric value,
 * so its entries must stay in the order of ViewMode and kAllViewModes.
 */
#include "ViewMode.h"

#include "l10n/L10n.h"

namespace vaskoro::diagrams
{

namespace
{

struct ViewModeInfo {
    std::string_view raw;
    std::string_view title;
    std::string_view description;
};

// Each row's raw string is what viewModeFromRaw matches, and its German texts are the keys handed
// to L10n::translate.
constexpr std::array<ViewModeInfo, kAllViewModes.size()> kInfo { {
    { "sunburst", "Strahldiagramm",
        "Konzentrische Ringe: jeder Ring eine Ordnerebene, der Winkel entspricht der Größe." },
    { "treemap", "Kacheldiagramm", "Verschachtelte Rechtecke: die Fläche entspricht der Größe." },
    { "icicle", "Eiszapfen-Diagramm",
        "Gestapelte Balken: oben der Ordner, darunter jede Ebene; die Breite entspricht der Größe." },
    { "circles", "Kreis-Verschachtelung",
        "Ineinander liegende Kreise: große Kreise sind Ordner, kleine ihre Inhalte." },
    { "voronoi", "Voronoi-Treemap", "Mosaik aus unregelmäßigen Vielecken statt starrer Rechtecke." },
    { "tree", "Verzeichnisbaum", "Aufklappbare Liste mit farbigen Größenbalken." },
} };

const ViewModeInfo& info(ViewMode mode)
{
    return kInfo[static_cast<std::size_t>(mode)];
}

} // namespace

std::string_view rawValue(ViewMode mode)
{
    return info(mode).raw;
}

std::optional<ViewMode> viewModeFromRaw(std::string_view raw)
{
    // Exact comparison: an unknown or differently cased string gives nullopt.
    for (const ViewMode mode : kAllViewModes) {
        if (info(mode).raw == raw)
            return mode;
    }
    return std::nullopt;
}

std::string title(ViewMode mode)
{
    // The translation happens at each call, so the result follows the current interface language.
    return l10n::L10n::translate(info(mode).title);
}

std::string description(ViewMode mode)
{
    return l10n::L10n::translate(info(mode).description);
}

} // namespace vaskoro::diagrams
