/*
 * Assembles the Linux Services: settings at the default path, the system's interface languages,
 * pkexec, the desktop file actions and two path providers, while homeFolder stays empty.
 */
#include "PkexecElevation.h"
#include "Services.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>

namespace vaskoro::platform
{

Services linuxServices()
{
    Services services;
    services.settings = std::make_shared<SettingsStore>(SettingsStore::defaultPath());
    for (const QString& language : QLocale::system().uiLanguages())
        services.preferredLanguages.push_back(language.toStdString());
    services.elevation = std::make_shared<PkexecElevation>();
    // Assigns only the FileActionServices part, filling its five members and leaving the ones set
    // above alone.
    static_cast<FileActionServices&>(services) = linuxFileActions();
    services.executablePath = [] {
        const QString path = QCoreApplication::applicationFilePath();
        return QFile::encodeName(path).toStdString();
    };
    services.temporaryFolder = [] { return QFile::encodeName(QDir::tempPath()).toStdString(); };
    return services;
}

} // namespace vaskoro::platform
