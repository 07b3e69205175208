// AppModel: the data behind the start page that outlives a run.
#include "AppModel.h"
#include "l10n/L10n.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>

#include <algorithm>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vaskoro::model
{

namespace
{

// A measurement nobody waits for runs below the user's own work (nice values are per thread
// on Linux; the scanner's parallel helpers keep theirs).
constexpr int kBackgroundNice = 10;

} // namespace

// Keeps the start page's lasting data: custom folders, hidden volumes, the saved sizes of custom
// folders and the home folder's size, each published and written to settings when it changes. The
// rows combine the visible volumes with the custom folders and, during a drive scan, the scan
// target. The home size is measured once per run on a separate low-priority thread and posted back
// to the main thread. Custom-folder sizes come from finished scans.
std::string AppModel::homePath() const
{
    return m_services.homeFolder();
}

std::vector<VolumeInfo> AppModel::loadVolumes() const
{
    // A loader set on the model replaces the system volume list.
    return m_loadVolumes ? m_loadVolumes() : VolumeInfo::loadAll();
}

void AppModel::storeStringList(const char* key, const std::vector<std::string>& list)
{
    QJsonArray stored;
    for (const std::string& entry : list)
        stored.append(platform::pathToSetting(entry));
    settings().setValue(key, stored);
}

void AppModel::chooseFolder()
{
    if (!m_folderPicker)
        return;
    const auto path = m_folderPicker->chooseFolder(QString::fromStdString(l10n::L10n::translate("Scannen")));
    // Cancelling the picker leaves everything unchanged.
    if (!path)
        return;
    addCustomFolder(*path);
    // The picked folder is added and then scanned at once, with no expected size.
    scan(*path, 0, std::nullopt, std::nullopt);
}

void AppModel::addCustomFolder(const std::string& path)
{
    // Picking a hidden drive's mount point brings the drive back instead of adding a folder.
    if (std::find(m_hiddenVolumes.begin(), m_hiddenVolumes.end(), path) != m_hiddenVolumes.end()) {
        auto hidden = m_hiddenVolumes;
        std::erase(hidden, path);
        publish(m_hiddenVolumes, std::move(hidden), &AppModel::hiddenVolumesChanged);
        storeStringList("hiddenVolumes", m_hiddenVolumes);
        return;
    }
    // Mount points already on the volume list, and folders already added, are not added again.
    const auto volumes = loadVolumes();
    const bool listed = std::any_of(volumes.begin(), volumes.end(), [&](const VolumeInfo& v) { return v.url == path; });
    if (listed || std::find(m_customFolders.begin(), m_customFolders.end(), path) != m_customFolders.end())
        return;
    auto folders = m_customFolders;
    folders.push_back(path);
    publish(m_customFolders, std::move(folders), &AppModel::customFoldersChanged);
    storeStringList("customFolders", m_customFolders);
}

// Drops the cached result of `path` and, when it is the one shown, goes back to the start page.
void AppModel::forgetShownResult(const std::string& path)
{
    if (m_results.erase(path) > 0)
        emit resultsChanged();
    if (m_currentPath != path)
        return;
    publish(m_currentPath, std::nullopt, &AppModel::currentPathChanged);
    publish(m_root, NodePtr(), &AppModel::rootChanged);
    setFocus(nullptr);
    setShowOverview(true);
}

void AppModel::removeCustomFolder(const std::string& path)
{
    auto folders = m_customFolders;
    std::erase(folders, path);
    publish(m_customFolders, std::move(folders), &AppModel::customFoldersChanged);
    // The removed folder's saved sizes go too, so it leaves nothing behind in settings.
    auto sizes = m_savedSizes;
    sizes.erase(path);
    publish(m_savedSizes, std::move(sizes), &AppModel::savedSizesChanged);
    storeStringList("customFolders", m_customFolders);
    storeSavedSizes();
    forgetShownResult(path);
}

void AppModel::hideVolume(const std::string& path)
{
    if (std::find(m_hiddenVolumes.begin(), m_hiddenVolumes.end(), path) != m_hiddenVolumes.end())
        return;
    auto hidden = m_hiddenVolumes;
    hidden.push_back(path);
    publish(m_hiddenVolumes, std::move(hidden), &AppModel::hiddenVolumesChanged);
    storeStringList("hiddenVolumes", m_hiddenVolumes);
    // A hidden volume's cached result is dropped as well.
    forgetShownResult(path);
}

std::optional<std::int64_t> AppModel::homeSize() const
{
    if (!m_homeSizes)
        return std::nullopt;
    // The size shown follows the current size mode.
    return m_sizeMode == core::SizeMode::onDisk ? m_homeSizes->onDisk : m_homeSizes->logical;
}

std::optional<core::SizePair> AppModel::savedPair(const std::string& path) const
{
    const auto found = m_savedSizes.find(path);
    // An entry must hold exactly two numbers, on-disk then logical, as recordScanResult writes
    // them. Anything else counts as not saved.
    if (found == m_savedSizes.end() || found->second.size() != 2)
        return std::nullopt;
    return core::SizePair { found->second[0], found->second[1] };
}

std::optional<std::int64_t> AppModel::savedSize(const std::string& path) const
{
    const auto pair = savedPair(path);
    if (!pair)
        return std::nullopt;
    return m_sizeMode == core::SizeMode::onDisk ? pair->onDisk : pair->logical;
}

std::vector<VolumeInfo> AppModel::startPageRows(std::vector<VolumeInfo> volumes) const
{
    std::vector<VolumeInfo> rows;
    for (VolumeInfo& volume : volumes) {
        if (std::find(m_hiddenVolumes.begin(), m_hiddenVolumes.end(), volume.url) == m_hiddenVolumes.end())
            rows.push_back(std::move(volume));
    }
    const auto folderRow = [](const std::string& path, bool unavailable) {
        VolumeInfo row;
        row.url = path;
        const std::string_view last = core::lastPathComponent(path);
        row.name = last.empty() ? path : std::string(last);
        row.isInternal = true;
        row.isFolder = true;
        row.isLocal = true;
        row.isUnavailable = unavailable;
        return row;
    };
    for (const std::string& path : m_customFolders) {
        struct stat status {
        };
        // lstat fails for a removed or unreachable folder, which is then shown as unavailable. A
        // symlink counts as present even if its target is gone.
        rows.push_back(folderRow(path, ::lstat(path.c_str(), &status) != 0));
    }
    // While a drive scan runs on a path that has no row, a temporary row shows it.
    if (m_isScanning && m_scanKind == ScanKind::drive && m_scanTarget) {
        const std::string& target = *m_scanTarget;
        if (std::none_of(rows.begin(), rows.end(), [&](const VolumeInfo& row) { return row.url == target; }))
            rows.push_back(folderRow(target, false));
    }
    return rows;
}

void AppModel::storeHomeSizes(core::SizePair sizes, bool incomplete)
{
    publish(m_homeSizes, sizes, &AppModel::homeSizesChanged);
    publish(m_homeIncomplete, incomplete, &AppModel::homeIncompleteChanged);
    // All three values are written in one call.
    settings().setValues({ { "homeOnDisk", static_cast<qint64>(sizes.onDisk) },
        { "homeLogical", static_cast<qint64>(sizes.logical) }, { "homeIncomplete", incomplete } });
}

void AppModel::storeSavedSizes()
{
    QJsonObject stored;
    for (const auto& [path, sizes] : m_savedSizes) {
        QJsonArray numbers;
        for (const std::int64_t size : sizes)
            numbers.append(static_cast<qint64>(size));
        stored.insert(platform::pathToSetting(path), numbers);
    }
    settings().setValue("savedSizes", stored);
}

void AppModel::refreshHomeSize()
{
    if (m_homeSizeRefreshed)
        return;
    // Set before the thread starts, so a second call does nothing.
    m_homeSizeRefreshed = true;
    const std::string home = homePath();
    auto scanner = std::make_shared<core::DiskScanner>();
    // The scanner is kept on the model, and the thread in m_homeThread.
    m_homeScanner = scanner;
    const QPointer<AppModel> model(this);
    // Its own thread, whose priority can be lowered without touching the pool's threads.
    m_homeThread = std::thread([model, scanner, home] {
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kBackgroundNice);
        const core::SizePair total = scanner->totalSize(home);
        const std::int64_t denied = scanner->deniedPermission() + scanner->deniedProtected();
        // A cancelled measurement posts nothing.
        if (scanner->isCancelled())
            return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [model, total, denied] {
                // A total of zero in both sizes is not stored, so the earlier saved size stays.
                if (model && (total.onDisk > 0 || total.logical > 0))
                    model->storeHomeSizes(total, denied > 0);
            },
            Qt::QueuedConnection);
    });
}

} // namespace vaskoro::model
