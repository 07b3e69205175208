// AppModel: construction and start-up, the published assignments the screens may make.
#include "AppModel.h"

#include "FullDiskAccess.h"
#include "diagrams/Theme.h"
#include "l10n/L10n.h"
#include "platform/SettingsStore.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>

namespace vaskoro::model
{

namespace
{

// The stored language code, for AppLanguage's start-up rule.
class StoredLanguage : public l10n::LanguageSetting
{
public:
    // Holds a reference to the store, so it must not outlive it; restoreSettings keeps it on the
    // stack only for the call to l10n::initial.
    explicit StoredLanguage(platform::SettingsStore& store)
        : m_store(store)
    {
    }
    std::optional<std::string> languageCode() const override
    {
        const auto code = m_store.string("language");
        // An absent key gives nullopt, not an empty code.
        return code ? std::optional(code->toStdString()) : std::nullopt;
    }
    void setLanguageCode(const std::string& code) override
    {
        m_store.setValue("language", QString::fromStdString(code));
    }

private:
    platform::SettingsStore& m_store;
};

// Non-string elements are skipped rather than emptying the list. A value that is not an array
// gives an empty list, since QJsonValue::toArray returns an empty array for it. Each kept element
// goes through pathFromSetting.
std::vector<std::string> stringList(const QJsonValue& value)
{
    std::vector<std::string> strings;
    for (const QJsonValue& element : value.toArray()) {
        if (element.isString())
            strings.push_back(platform::pathFromSetting(element.toString()));
    }
    return strings;
}

// The whole map or nothing: one entry of another type empties it.
std::map<std::string, std::vector<std::int64_t>> sizeMap(const QJsonValue& value)
{
    std::map<std::string, std::vector<std::int64_t>> sizes;
    const QJsonObject object = value.toObject();
    for (auto entry = object.begin(); entry != object.end(); ++entry) {
        // Example: {"/a": [1, 2], "/b": "x"} gives an empty map, not just "/a", because "/b" is
        // not an array.
        if (!entry.value().isArray())
            return {};
        std::vector<std::int64_t> numbers;
        for (const QJsonValue& element : entry.value().toArray()) {
            const auto number = platform::integerValue(element);
            if (!number)
                return {};
            numbers.push_back(*number);
        }
        sizes.emplace(platform::pathFromSetting(entry.key()), std::move(numbers));
    }
    return sizes;
}

// Like sizeMap, one entry that is not a real number empties the whole map; unlike it, keys are
// kept as plain strings without pathFromSetting.
std::map<std::string, double> fractionMap(const QJsonValue& value)
{
    std::map<std::string, double> fractions;
    const QJsonObject object = value.toObject();
    for (auto entry = object.begin(); entry != object.end(); ++entry) {
        const auto fraction = platform::realValue(entry.value());
        if (!fraction)
            return {};
        fractions.emplace(entry.key().toStdString(), *fraction);
    }
    return fractions;
}

} // namespace

AppModel::AppModel(platform::Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    // Missing services are filled in before restoreSettings, which reads through settings() and so
    // needs m_services.settings set.
    if (!m_services.settings)
        m_services.settings = std::make_shared<platform::SettingsStore>(platform::SettingsStore::defaultPath());
    if (!m_services.homeFolder)
        m_services.homeFolder = [] { return VolumeInfo::homeFolder(); };

    restoreSettings();

    // The restored values are pushed into global state only after restoreSettings has read them.
    core::FileNode::setSizeMode(m_sizeMode);
    l10n::L10n::setCurrent(m_language);
    diagrams::Theme::setSelectedPalette(m_palette);

    const auto available = availableModes();
    // front() needs a non-empty list; restoreSettings refills an empty enabled set with every
    // mode.
    if (std::find(available.begin(), available.end(), m_viewMode) == available.end())
        setViewMode(available.front());

    if (!m_fullDiskAccessProbe)
        m_fullDiskAccessProbe = [this] { return FullDiskAccess::isGranted(homePath()); };

    // The scan must not outlive the program: cancel it when the application quits.
    if (auto* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &AppModel::cancelScan);
    // A permission granted in the system settings is noticed as soon as the user comes back.
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // Passing this as the context drops the connection when the model is destroyed, so the
        // lambda never runs on a dead object.
        connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                recheckFullDiskAccess();
        });
    }
}

// The order matters: scanners are told to stop, the home thread is joined, then the pool is
// drained, so no task is left waiting on work that still runs.
AppModel::~AppModel()
{
    // The pool waits for its tasks when it is destroyed: tell them to stop first.
    if (m_scanner)
        m_scanner->cancel();
    if (m_homeScanner)
        m_homeScanner->cancel();
    // Destroying a std::thread that is still joinable calls std::terminate.
    if (m_homeThread.joinable())
        m_homeThread.join();
    m_pool.waitForDone();
}

// Each missing or malformed key falls back to a default, so a fresh or damaged store still gives a
// usable model.
void AppModel::restoreSettings()
{
    auto& store = settings();
    m_topFilesScope = platform::pathFromSetting(store.string("topFilesScope").value_or("/"));
    m_customFolders = stringList(store.value("customFolders"));
    m_hiddenVolumes = stringList(store.value("hiddenVolumes"));
    m_savedSizes = sizeMap(store.value("savedSizes"));
    const core::SizePair home { store.integer("homeOnDisk"), store.integer("homeLogical") };
    // Example: {0, 0} leaves m_homeSizes empty, so a home size never measured is not shown as zero
    // bytes.
    if (home.onDisk > 0 || home.logical > 0)
        m_homeSizes = home;
    m_homeIncomplete = store.boolean("homeIncomplete");
    // Any value other than "onDisk", including a missing key, gives logical sizes.
    m_sizeMode
        = store.string("sizeMode") == QStringLiteral("onDisk") ? core::SizeMode::onDisk : core::SizeMode::logical;
    m_viewMode = diagrams::viewModeFromRaw(store.string("viewMode").value_or(QString()).toStdString())
                     .value_or(diagrams::ViewMode::sunburst);
    // Unknown mode names are dropped; if none is valid, every mode is enabled, so the set is never
    // empty.
    for (const std::string& raw : stringList(store.value("enabledViewModes"))) {
        if (const auto mode = diagrams::viewModeFromRaw(raw))
            m_enabledModes.insert(*mode);
    }
    if (m_enabledModes.empty())
        m_enabledModes.insert(diagrams::kAllViewModes.begin(), diagrams::kAllViewModes.end());
    StoredLanguage storedLanguage(store);
    m_language = l10n::initial(storedLanguage, m_services.preferredLanguages);
    m_palette = diagrams::paletteFromRaw(store.string("palette").value_or(QString()).toStdString())
                    .value_or(diagrams::DiagramPalette::standard);
    m_splitFractions = fractionMap(store.value("splitFractions"));
}

void AppModel::setErrorMessage(std::optional<QString> message)
{
    publish(m_errorMessage, std::move(message), &AppModel::errorMessageChanged);
}

void AppModel::setLayoutColorInfo(ColorInfoMap info)
{
    publish(m_layoutColorInfo, std::move(info), &AppModel::layoutColorInfoChanged);
}

void AppModel::setFocus(NodePtr node)
{
    publish(m_focus, std::move(node), &AppModel::focusChanged);
}

void AppModel::setBackStack(std::vector<NodePtr> stack)
{
    publish(m_backStack, std::move(stack), &AppModel::backStackChanged);
}

void AppModel::setForwardStack(std::vector<NodePtr> stack)
{
    publish(m_forwardStack, std::move(stack), &AppModel::forwardStackChanged);
}

void AppModel::setShowOverview(bool show)
{
    publish(m_showOverview, show, &AppModel::showOverviewChanged);
}

void AppModel::setIsScanning(bool scanning)
{
    publish(m_isScanning, scanning, &AppModel::isScanningChanged);
}

void AppModel::setScanTarget(std::optional<std::string> target)
{
    publish(m_scanTarget, std::move(target), &AppModel::scanTargetChanged);
}

// Screens watch revision to redraw after the tree changes in place, as when trash removes a node.
void AppModel::bumpRevision()
{
    publish(m_revision, m_revision + 1, &AppModel::revisionChanged);
}

} // namespace vaskoro::model
