#include "FreedesktopFileManager.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QProcess>
#include <QtDebug>

namespace vaskoro::platform
{

namespace
{

QDBusMessage fileManagerCall(const QString& method, const std::string& path)
{
    QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("org.freedesktop.FileManager1"), method);
    // No startup notification id: we have none to hand over.
    message << QStringList { QString::fromLatin1(fileUri(path)) } << QString();
    return message;
}

// Opens the item's folder, the closest we get to a selection without the file manager's help.
// The folder goes as a URI so that any name arrives intact.
void openParentFolder(const QString& xdgOpen, const std::string& path, const std::function<void(bool)>& done)
{
    auto* process = new QProcess;
    process->setProgram(xdgOpen);
    process->setArguments({ QString::fromLatin1(fileUri(parentFolder(path))) });
    process->setStandardOutputFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, process, [process, done](int status, QProcess::ExitStatus how) {
        const bool shown = how == QProcess::NormalExit && status == 0;
        if (!shown)
            qWarning().noquote() << "Reveal:" << process->program() << "ended with status" << status;
        if (done)
            done(shown);
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, done](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return; // the rest end in finished()
        qWarning().noquote() << "Reveal:" << process->program() << process->errorString();
        if (done)
            done(false);
        process->deleteLater();
    });
    process->start();
}

} // namespace

FreedesktopFileManager::FreedesktopFileManager(QDBusConnection bus, QString xdgOpen)
    : m_bus(std::move(bus))
    , m_xdgOpen(std::move(xdgOpen))
{
}

void FreedesktopFileManager::reveal(const std::string& path, std::function<void(bool shown)> done)
{
    if (!m_bus.isConnected()) {
        openParentFolder(m_xdgOpen, path, done);
        return;
    }
    // Asynchronous: a file manager started on demand may take seconds to answer. The watcher
    // holds copies only, so it may outlive this object.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(fileManagerCall(QStringLiteral("ShowItems"), path)));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
        [watcher, path, xdgOpen = m_xdgOpen, done = std::move(done)] {
            watcher->deleteLater();
            if (!watcher->isError()) {
                if (done)
                    done(true);
                return;
            }
            qWarning().noquote() << "Reveal: no file manager:" << watcher->error().message();
            openParentFolder(xdgOpen, path, done);
        });
}

void FreedesktopFileManager::showItemProperties(const std::string& path, std::function<void(bool shown)> done)
{
    if (!m_bus.isConnected()) {
        done(false);
        return;
    }
    auto* watcher
        = new QDBusPendingCallWatcher(m_bus.asyncCall(fileManagerCall(QStringLiteral("ShowItemProperties"), path)));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, done = std::move(done)] {
        watcher->deleteLater();
        if (watcher->isError())
            qWarning().noquote() << "Information window:" << watcher->error().name() << watcher->error().message();
        done(!watcher->isError());
    });
}

} // namespace vaskoro::platform
