// AppModel: the largest-files search.
#include "AppModel.h"
#include "l10n/L10n.h"

#include <QCoreApplication>
#include <QPointer>

namespace vaskoro::model
{

// Searches a folder for its largest files on the pool, sharing the scanner slot, progress timer
// and start-page preparation of ordinary scans, and publishes a list with its path, file count and
// time instead of a tree. The expected size that drives the progress display is the root volume's
// used space for /, the home size for the home folder, or a custom folder's saved size, and
// otherwise 0.
std::int64_t AppModel::topFilesExpectedBytes(const std::string& path) const
{
    if (path == "/") {
        for (const VolumeInfo& volume : loadVolumes()) {
            if (volume.isRoot)
                return std::max<std::int64_t>(volume.total - volume.available, 0);
        }
        return 0;
    }
    if (path == homePath())
        return m_homeSizes ? m_homeSizes->onDisk : 0;
    const auto pair = savedPair(path);
    return pair ? pair->onDisk : 0;
}

void AppModel::scanTopFiles(const std::string& path)
{
    if (m_scanner)
        m_scanner->cancel();
    auto scanner = std::make_shared<core::DiskScanner>();
    m_scanner = scanner;
    publish(m_topFilesScope, path, &AppModel::topFilesScopeChanged);
    settings().setValue("topFilesScope", platform::pathToSetting(path));
    // Preparing as a top-files scan keeps startPageRows from adding the target as a drive row.
    prepareScan(ScanKind::topFiles, path, topFilesExpectedBytes(path));
    QTimer* timer = startProgressTimer(scanner);

    const QPointer<AppModel> model(this);
    m_pool.start([model, scanner, path, timer] {
        std::vector<core::TopFile> files = scanner->topFiles(path, kTopFilesCount);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [model, scanner, path, timer, files = std::move(files)]() mutable {
                // When the model is gone, its child timer went with it, so nothing is touched.
                if (!model)
                    return;
                timer->stop();
                timer->deleteLater();
                // A superseded or cancelled search publishes nothing, though its timer is still
                // stopped above.
                if (model->m_scanner != scanner || scanner->isCancelled())
                    return;
                core::TopFilesResult result { std::move(files), path, scanner->count(),
                    std::chrono::system_clock::now() };
                model->publish(model->m_topFiles, std::move(result), &AppModel::topFilesChanged);
                model->setIsScanning(false);
                model->publish(model->m_scanKind, ScanKind::drive, &AppModel::scanKindChanged);
                model->setScanTarget(std::nullopt);
                model->maybeRefreshHomeSize(path);
                model->setShowTopFiles(true);
                // The overview stays up and shows the list instead of a tree.
                model->setShowOverview(true);
            },
            Qt::QueuedConnection);
    });
}

void AppModel::chooseTopFilesFolder()
{
    if (!m_folderPicker)
        return;
    if (const auto path = m_folderPicker->chooseFolder(QString::fromStdString(l10n::L10n::translate("Suchen"))))
        scanTopFiles(*path);
}

void AppModel::setShowTopFiles(bool show)
{
    publish(m_showTopFiles, show, &AppModel::showTopFilesChanged);
}

} // namespace vaskoro::model
