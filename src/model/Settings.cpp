// AppModel: the user's settings and what each change does; every change is stored at once.
#include "AppModel.h"
#include "diagrams/Theme.h"
#include "l10n/L10n.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

namespace vaskoro::model
{

namespace
{

// Each setter publishes the new value, writes it to the settings store at once and applies its
// side effects. The size mode re-sorts the tree, palette and language change global state and bump
// the revision, and the enabled modes always keep sunburst as a fallback and move the current view
// off a disabled mode. Split fractions are kept per view mode under the mode's raw name, clamped
// to 0.1 to 0.9, with 0.6 for any mode never set.
constexpr double kDefaultSplit = 0.6;
constexpr double kMinSplit = 0.1;
constexpr double kMaxSplit = 0.9;
// The width requested of the window keeper when the settings panel opens.
constexpr double kSettingsWidth = 245;

QString raw(std::string_view text)
{
    // Converts by explicit length, so the view needs no terminating null.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

void AppModel::setSizeMode(core::SizeMode mode)
{
    publish(m_sizeMode, mode, &AppModel::sizeModeChanged);
    settings().setValue("sizeMode", raw(core::rawValue(mode)));
    applySizeMode();
}

void AppModel::applySizeMode()
{
    // A drive's pieces add up to its capacity only in allocated sizes, whatever the user chose.
    const bool drive = m_root && m_root->freeNode();
    // Example: a scan with a free-space node forces on-disk sizes even when the user chose logical
    // sizes, while m_sizeMode keeps the user's choice for other results.
    core::FileNode::setSizeMode(drive ? core::SizeMode::onDisk : m_sizeMode);
    if (m_root)
        m_root->resortChildren();
    bumpRevision();
}

void AppModel::setViewMode(diagrams::ViewMode mode)
{
    publish(m_viewMode, mode, &AppModel::viewModeChanged);
    settings().setValue("viewMode", raw(diagrams::rawValue(mode)));
}

std::vector<diagrams::ViewMode> AppModel::availableModes() const
{
    std::vector<diagrams::ViewMode> modes;
    for (const auto mode : diagrams::kAllViewModes) {
        if (m_enabledModes.contains(mode))
            modes.push_back(mode);
    }
    // Never returns an empty list, so a view always exists.
    if (modes.empty())
        modes.push_back(diagrams::ViewMode::sunburst);
    return modes;
}

void AppModel::setEnabledModes(std::set<diagrams::ViewMode> modes)
{
    // An empty set is replaced by sunburst before it is stored.
    if (modes.empty())
        modes.insert(diagrams::ViewMode::sunburst);
    QJsonArray stored;
    for (const auto mode : modes)
        stored.append(raw(diagrams::rawValue(mode)));
    // Published before the current mode is checked, because availableModes reads m_enabledModes.
    publish(m_enabledModes, std::move(modes), &AppModel::enabledModesChanged);
    settings().setValue("enabledViewModes", stored);
    if (!m_enabledModes.contains(m_viewMode))
        setViewMode(availableModes().front());
}

void AppModel::setMode(diagrams::ViewMode mode, bool enabled)
{
    auto modes = m_enabledModes;
    if (enabled)
        modes.insert(mode);
    else
        modes.erase(mode);
    setEnabledModes(std::move(modes));
}

bool AppModel::allModesEnabled() const
{
    return std::all_of(diagrams::kAllViewModes.begin(), diagrams::kAllViewModes.end(),
        [this](diagrams::ViewMode mode) { return m_enabledModes.contains(mode); });
}

void AppModel::setAllModes(bool on)
{
    setEnabledModes(on ? std::set<diagrams::ViewMode>(diagrams::kAllViewModes.begin(), diagrams::kAllViewModes.end())
                       : std::set<diagrams::ViewMode> { diagrams::ViewMode::sunburst });
}

void AppModel::setPalette(diagrams::DiagramPalette palette)
{
    publish(m_palette, palette, &AppModel::paletteChanged);
    settings().setValue("palette", raw(diagrams::rawValue(palette)));
    diagrams::Theme::setSelectedPalette(palette);
    bumpRevision();
}

void AppModel::setLanguage(l10n::AppLanguage language)
{
    publish(m_language, language, &AppModel::languageChanged);
    settings().setValue("language", raw(l10n::code(language)));
    l10n::L10n::setCurrent(language);
    bumpRevision();
}

double AppModel::splitFraction(diagrams::ViewMode mode) const
{
    const auto found = m_splitFractions.find(std::string(diagrams::rawValue(mode)));
    return found == m_splitFractions.end() ? kDefaultSplit : found->second;
}

void AppModel::setSplit(double fraction, diagrams::ViewMode mode, bool persist)
{
    // Written so that NaN ends up at the lower bound too.
    const double clamped = !(fraction > kMinSplit) ? kMinSplit : std::min(fraction, kMaxSplit);
    auto fractions = m_splitFractions;
    fractions[std::string(diagrams::rawValue(mode))] = clamped;
    publish(m_splitFractions, std::move(fractions), &AppModel::splitFractionsChanged);
    // With persist false, only the published value changes, and a later saveSplits stores all
    // fractions at once.
    if (persist)
        saveSplits();
}

void AppModel::saveSplits()
{
    QJsonObject stored;
    for (const auto& [mode, fraction] : m_splitFractions)
        stored.insert(QString::fromStdString(mode), fraction);
    settings().setValue("splitFractions", stored);
}

void AppModel::resetSplit(diagrams::ViewMode mode)
{
    auto fractions = m_splitFractions;
    // Erasing the key returns the mode to the 0.6 default.
    fractions.erase(std::string(diagrams::rawValue(mode)));
    publish(m_splitFractions, std::move(fractions), &AppModel::splitFractionsChanged);
    saveSplits();
}

void AppModel::setSettings(bool show)
{
    if (show == m_showSettings)
        return;
    // Hiding publishes first and then shrinks the window. Showing widens the window before
    // publishing.
    if (!show) {
        publish(m_showSettings, false, &AppModel::showSettingsChanged);
        if (m_windowKeeper)
            m_windowKeeper->collapseAfterSettings();
        return;
    }
    if (m_windowKeeper)
        m_windowKeeper->expandForSettings(kSettingsWidth);
    publish(m_showSettings, true, &AppModel::showSettingsChanged);
}

} // namespace vaskoro::model
