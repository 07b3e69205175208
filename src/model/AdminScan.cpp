// AppModel: the scan as administrator, through an elevated copy of our own executable.
#include "AppModel.h"
#include "core/ScanSerialization.h"
#include "l10n/L10n.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTimer>

#include <cerrno>
#include <sys/stat.h>
#include <thread>

namespace vaskoro::model
{

namespace
{

constexpr int kAdminProgressIntervalMs = 250;

QString fromBytes(const std::string& bytes)
{
    return QFile::decodeName(QByteArray::fromStdString(bytes));
}

QString translated(std::string_view key)
{
    return QString::fromStdString(l10n::L10n::translate(key));
}

// "COUNT BYTES" as the elevated copy writes it; nothing for a half-written or empty file.
std::optional<std::pair<std::int64_t, std::int64_t>> readProgress(const std::string& path)
{
    QFile file(fromBytes(path));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QStringList pieces = QString::fromUtf8(file.readAll()).split(' ', Qt::SkipEmptyParts);
    if (pieces.size() != 2)
        return std::nullopt;
    bool countOk = false, bytesOk = false;
    const qint64 count = pieces[0].toLongLong(&countOk);
    const qint64 bytes = pieces[1].toLongLong(&bytesOk);
    if (!countOk || !bytesOk)
        return std::nullopt;
    return std::pair { count, bytes };
}

} // namespace

struct AppModel::AdminOutcome {
    NodePtr root;
    core::ScanTotals totals;
    std::optional<QString> error;
    bool dismissed = false; // the user closed the authentication dialog
};

void AppModel::scanAsAdministrator(const std::string& path, std::int64_t expectedBytes,
    std::optional<std::string> displayName, std::optional<std::int64_t> freeBytes)
{
    const std::string executable = m_services.executablePath ? m_services.executablePath() : std::string();
    if (executable.empty() || !m_services.elevation) {
        setErrorMessage(translated("Der Programmpfad konnte nicht ermittelt werden."));
        return;
    }
    if (m_scanner)
        m_scanner->cancel();
    m_scanner.reset();
    m_lastRequest = ScanRequest { path, expectedBytes, displayName, freeBytes };
    prepareScan(ScanKind::drive, path, expectedBytes);

    const core::Uuid token = core::Uuid::generate();
    m_adminToken = token;
    // The exchange folder is the user's alone (0700): the elevated copy writes into it.
    const std::string folder = m_services.temporaryFolder() + "/vaskoro-admin-"
        + QString::fromStdString(token.toString()).toUpper().toStdString();
    QDir().mkpath(fromBytes(m_services.temporaryFolder()));
    ::mkdir(folder.c_str(), 0700);
    m_adminDir = folder;
    const std::string resultPath = folder + "/result.json";
    const std::string progressPath = folder + "/progress.txt";
    const std::string cancelPath = folder + "/cancel";
    const std::vector<std::string> arguments { "--admin-scan", path, resultPath, progressPath, cancelPath,
        displayName.value_or("") };

    auto* timer = new QTimer(this);
    timer->setInterval(kAdminProgressIntervalMs);
    connect(timer, &QTimer::timeout, this, [this, token, progressPath] {
        const auto progress = readProgress(progressPath);
        if (!progress || m_adminToken != token)
            return;
        publish(m_scannedCount, progress->first, &AppModel::scannedCountChanged);
        publish(m_scannedBytes, progress->second, &AppModel::scannedBytesChanged);
    });
    timer->start();

    const QPointer<AppModel> model(this);
    const auto elevation = m_services.elevation;
    // Its own detached thread: the wait may last as long as the authentication dialog stays
    // open, and quitting the program must not wait for the user to answer it.
    std::thread([=] {
        AdminOutcome outcome;
        const platform::Elevation::Outcome run = elevation->run(executable, arguments);
        if (!run.started) {
            outcome.error = QString::fromStdString(
                l10n::L10n::format("osascript konnte nicht gestartet werden: %@", { run.startError.toStdString() }));
        } else if (run.exitCode == elevation->dismissedStatus()) {
            outcome.dismissed = true;
        } else if (run.exitCode != 0) {
            const QString standardError = QString::fromUtf8(run.standardError);
            outcome.error = !standardError.isEmpty()
                ? standardError
                : QString::fromStdString(l10n::L10n::format("Beendet mit Status %d", { std::to_string(run.exitCode) }));
        } else if (core::TreeReadResult read = core::readScanTreeFile(resultPath); read.value) {
            outcome.root = std::move(read.value->root);
            outcome.totals = std::move(read.value->totals);
        } else {
            outcome.error = translated("Das Scanergebnis konnte nicht gelesen werden.");
        }
        QCoreApplication* application = QCoreApplication::instance();
        if (!application)
            return; // the program is ending
        QMetaObject::invokeMethod(
            application,
            [model, token, timer, folder, outcome = std::move(outcome), path, freeBytes]() mutable {
                if (model)
                    model->finishAdminScan(token, timer, folder, std::move(outcome), path, freeBytes);
                else
                    QDir(fromBytes(folder)).removeRecursively();
            },
            Qt::QueuedConnection);
    }).detach();
}

void AppModel::finishAdminScan(const core::Uuid& token, QTimer* timer, const std::string& folder, AdminOutcome outcome,
    const std::string& path, std::optional<std::int64_t> freeBytes)
{
    timer->stop();
    timer->deleteLater();
    QDir(fromBytes(folder)).removeRecursively();
    if (m_adminToken != token) {
        // Cancelled, or another administrator scan started: its outcome is dropped, and the
        // folder no longer names a running scan.
        if (m_adminDir == folder)
            m_adminDir.reset();
        return;
    }
    m_adminToken.reset();
    m_adminDir.reset();

    if (outcome.root) {
        const NodePtr tree = outcome.root;
        addDriveSpace(tree, freeBytes);
        const core::ScanTotals& totals = outcome.totals;
        publishFinishedScan(path,
            SavedResult { tree, tree, {}, {}, totals.deniedPermission, totals.deniedProtected, totals.denied, true,
                totals.count, totals.bytes, m_lastRequest.value_or(ScanRequest { path, 0, std::nullopt, freeBytes }) });
        return;
    }

    setIsScanning(false);
    setScanTarget(std::nullopt);
    const QString message = outcome.error.value_or(translated("Unbekannter Fehler"));
    // Dismissing the authentication dialog is no failure ("-128" is how the same case reads
    // where the dialog reports it as a script error).
    if (outcome.dismissed || message.contains(QStringLiteral("-128")))
        return;
    setErrorMessage(QString::fromStdString(
        l10n::L10n::format("Der Scan als Administrator ist fehlgeschlagen:\n%@", { message.toStdString() })));
}

} // namespace vaskoro::model
