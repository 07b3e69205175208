// AppModel: ordinary scans, from the request to the published tree.
#include "AppModel.h"
#include "core/SizeMath.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace vaskoro::model
{

namespace
{

// Runs a folder or drive scan on the pool, polls the scanner's counters on the main thread while
// it runs, and posts the finished tree back to the main thread. Each scan gets a fresh DiskScanner
// kept in m_scanner. A result from a scanner that is no longer m_scanner, or that was cancelled,
// is dropped. Publishing stores the result in the cache under its path, makes it current, records
// home and custom-folder sizes and may start the background home measurement.
constexpr int kProgressIntervalMs = 100;
// Space in use beyond what the scan found is reported only above this many bytes.
constexpr std::int64_t kHiddenSpaceThreshold = 100'000'000;

} // namespace

void AppModel::resetDenied()
{
    publish(m_deniedPermission, 0, &AppModel::deniedPermissionChanged);
    publish(m_deniedProtected, 0, &AppModel::deniedProtectedChanged);
    publish(m_deniedFolders, std::vector<core::DeniedFolder>(), &AppModel::deniedFoldersChanged);
    publish(m_scannedAsAdmin, false, &AppModel::scannedAsAdminChanged);
}

void AppModel::prepareScan(ScanKind kind, const std::string& path, std::int64_t expectedBytes)
{
    stashCurrent();
    // Everything from the previous result is cleared after it has been stashed, so the overview
    // shows only progress.
    publish(m_root, NodePtr(), &AppModel::rootChanged);
    setFocus(nullptr);
    publish(m_currentPath, std::nullopt, &AppModel::currentPathChanged);
    setBackStack({});
    setForwardStack({});
    resetDenied();
    publish(m_scannedCount, 0, &AppModel::scannedCountChanged);
    publish(m_scannedBytes, 0, &AppModel::scannedBytesChanged);
    m_expectedBytes = expectedBytes;
    publish(m_scanKind, kind, &AppModel::scanKindChanged);
    setScanTarget(path);
    setIsScanning(true);
    setShowTopFiles(false);
    setShowOverview(true);
}

void AppModel::scan(const std::string& path, std::int64_t expectedBytes, std::optional<std::string> displayName,
    std::optional<std::int64_t> freeBytes)
{
    // The older scan is cancelled. Its result still arrives but fails the check in finishScan.
    if (m_scanner)
        m_scanner->cancel();
    auto scanner = std::make_shared<core::DiskScanner>();
    m_scanner = scanner;
    m_lastRequest = ScanRequest { path, expectedBytes, displayName, freeBytes };
    prepareScan(ScanKind::drive, path, expectedBytes);

    QTimer* timer = startProgressTimer(scanner);

    // The QPointer lets the queued lambda see whether the model was destroyed before the scan
    // ended.
    const QPointer<AppModel> model(this);
    m_pool.start([model, scanner, path, displayName, freeBytes, timer] {
        NodePtr tree = scanner->scanDir(path, nullptr, 0, displayName);
        // Posted to the application object, so finishScan runs on the main thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [model, scanner, tree = std::move(tree), path, freeBytes, timer] {
                if (model)
                    model->finishScan(scanner, timer, tree, path, freeBytes);
            },
            Qt::QueuedConnection);
    });
}

QTimer* AppModel::startProgressTimer(const std::shared_ptr<core::DiskScanner>& scanner)
{
    // The scanner's counters every 0.1 s, never one signal per file.
    auto* timer = new QTimer(this);
    timer->setInterval(kProgressIntervalMs);
    // A weak pointer keeps the timer from holding a superseded scanner alive, and the counters
    // read 0 once the scanner is gone.
    const std::weak_ptr<core::DiskScanner> weakScanner = scanner;
    connect(timer, &QTimer::timeout, this, [this, weakScanner] {
        const auto current = weakScanner.lock();
        publish(m_scannedCount, current ? current->count() : 0, &AppModel::scannedCountChanged);
        publish(m_scannedBytes, current ? current->bytes() : 0, &AppModel::scannedBytesChanged);
    });
    timer->start();
    return timer;
}

void AppModel::addDriveSpace(const NodePtr& tree, std::optional<std::int64_t> freeBytes) const
{
    if (!freeBytes)
        return;
    // Free space becomes a child node of its own so the diagrams can show it. Zero or negative
    // free space adds nothing.
    if (*freeBytes > 0) {
        tree->setFreeSpace(*freeBytes);
        const NodePtr free
            = core::FileNode::create(tree->path(), false, nullptr, std::nullopt, true, core::SpecialKind::free());
        free->setSizes(*freeBytes, *freeBytes);
        tree->setFreeNode(free);
    }
    if (m_lastRequest && m_lastRequest->expectedBytes > 0) {
        // Example: 500,000,000,000 bytes expected in use and 480,000,000,000 found on disk leave
        // 20,000,000,000 hidden, which is above the threshold, so it is stored.
        const std::int64_t hidden = core::subtractSizes(m_lastRequest->expectedBytes, tree->onDisk());
        if (hidden > kHiddenSpaceThreshold)
            tree->setHiddenSpace(hidden);
    }
}

void AppModel::finishScan(const std::shared_ptr<core::DiskScanner>& scanner, QTimer* timer, NodePtr tree,
    const std::string& path, std::optional<std::int64_t> freeBytes)
{
    // The timer is stopped in every case, including when the result is dropped.
    timer->stop();
    timer->deleteLater();
    // Dropped when cancelled or superseded: the cancel or the newer scan set the visible state.
    if (!m_scanner || m_scanner != scanner || scanner->isCancelled())
        return;

    const std::int64_t count = scanner->count();
    const std::int64_t bytes = scanner->bytes();
    const std::int64_t permission = scanner->deniedPermission();
    const std::int64_t protectedCount = scanner->deniedProtected();
    std::vector<core::DeniedFolder> folders = scanner->deniedFolders();

    addDriveSpace(tree, freeBytes);
    publishFinishedScan(path,
        SavedResult { tree, tree, {}, {}, permission, protectedCount, std::move(folders), false, count, bytes,
            m_lastRequest.value_or(ScanRequest { path, 0, std::nullopt, freeBytes }) });
}

void AppModel::publishFinishedScan(const std::string& path, SavedResult entry)
{
    // An existing entry for the same path is replaced.
    m_results[path] = entry;
    emit resultsChanged();
    publish(m_currentPath, path, &AppModel::currentPathChanged);
    publish(m_root, entry.root, &AppModel::rootChanged);
    setFocus(entry.root);
    publish(m_scannedCount, entry.scannedCount, &AppModel::scannedCountChanged);
    publish(m_scannedBytes, entry.scannedBytes, &AppModel::scannedBytesChanged);
    publish(m_deniedPermission, entry.deniedPermission, &AppModel::deniedPermissionChanged);
    publish(m_deniedProtected, entry.deniedProtected, &AppModel::deniedProtectedChanged);
    publish(m_deniedFolders, std::move(entry.deniedFolders), &AppModel::deniedFoldersChanged);
    publish(m_scannedAsAdmin, entry.scannedAsAdmin, &AppModel::scannedAsAdminChanged);
    setIsScanning(false);
    setScanTarget(std::nullopt);
    applySizeMode();
    // Sizes are recorded after the denied counts are published, because the home record reads
    // those counts to mark itself incomplete.
    recordScanResult(path, entry.root);
    maybeRefreshHomeSize(path);
    setShowOverview(false);
}

void AppModel::cancelScan()
{
    if (m_scanner)
        m_scanner->cancel();
    // An elevated scan is stopped by creating an empty cancel file in its shared folder.
    if (m_adminDir) {
        // The elevated copy looks for this file every 0.25 s and ends.
        QFile cancelFile(QFile::decodeName(QByteArray::fromStdString(*m_adminDir + "/cancel")));
        if (cancelFile.open(QIODevice::WriteOnly))
            cancelFile.close();
    }
    m_adminToken.reset();
    setIsScanning(false);
    publish(m_scanKind, ScanKind::drive, &AppModel::scanKindChanged);
    setScanTarget(std::nullopt);
}

void AppModel::recordScanResult(const std::string& path, const NodePtr& node)
{
    // The home size counts as incomplete when any folder was denied.
    if (path == homePath())
        storeHomeSizes(node->sizes(), m_deniedPermission + m_deniedProtected > 0);
    // Only folders the user added keep their sizes across runs, stored as an on-disk and logical
    // pair.
    if (std::find(m_customFolders.begin(), m_customFolders.end(), path) != m_customFolders.end()) {
        auto sizes = m_savedSizes;
        sizes[path] = { node->onDisk(), node->logical() };
        publish(m_savedSizes, std::move(sizes), &AppModel::savedSizesChanged);
        storeSavedSizes();
    }
}

void AppModel::maybeRefreshHomeSize(const std::string& afterPath)
{
    // The home folder is measured at most once per run. A scan of home itself supplies the size,
    // and any other finished scan starts the background measurement.
    if (m_homeSizeRefreshed)
        return;
    if (afterPath == homePath())
        m_homeSizeRefreshed = true;
    else
        refreshHomeSize();
}

} // namespace vaskoro::model
