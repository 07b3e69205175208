// AppModel: the data behind the start page that outlives a run.
#include "AppModel.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>

#include <sys/resource.h>
#include <unistd.h>

namespace vaskoro::model
{

namespace
{

// A measurement nobody waits for runs below the user's own work (nice values are per thread
// on Linux; the scanner's parallel helpers keep theirs).
constexpr int kBackgroundNice = 10;

} // namespace

std::string AppModel::homePath() const
{
    return m_services.homeFolder();
}

void AppModel::storeHomeSizes(core::SizePair sizes, bool incomplete)
{
    publish(m_homeSizes, sizes, &AppModel::homeSizesChanged);
    publish(m_homeIncomplete, incomplete, &AppModel::homeIncompleteChanged);
    settings().setValue("homeOnDisk", static_cast<qint64>(sizes.onDisk));
    settings().setValue("homeLogical", static_cast<qint64>(sizes.logical));
    settings().setValue("homeIncomplete", incomplete);
}

void AppModel::storeSavedSizes()
{
    QJsonObject stored;
    for (const auto& [path, sizes] : m_savedSizes) {
        QJsonArray numbers;
        for (const std::int64_t size : sizes)
            numbers.append(static_cast<qint64>(size));
        stored.insert(QString::fromStdString(path), numbers);
    }
    settings().setValue("savedSizes", stored);
}

void AppModel::refreshHomeSize()
{
    if (m_homeSizeRefreshed)
        return;
    m_homeSizeRefreshed = true;
    const std::string home = homePath();
    auto scanner = std::make_shared<core::DiskScanner>();
    m_homeScanner = scanner;
    const QPointer<AppModel> model(this);
    // Its own thread, whose priority can be lowered without touching the pool's threads.
    m_homeThread = std::thread([model, scanner, home] {
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kBackgroundNice);
        const core::SizePair total = scanner->totalSize(home);
        const std::int64_t denied = scanner->deniedPermission() + scanner->deniedProtected();
        if (scanner->isCancelled())
            return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [model, total, denied] {
                if (model && (total.onDisk > 0 || total.logical > 0))
                    model->storeHomeSizes(total, denied > 0);
            },
            Qt::QueuedConnection);
    });
}

} // namespace vaskoro::model
