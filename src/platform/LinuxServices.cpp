#include "PkexecElevation.h"
#include "Services.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QStandardPaths>

#include <pwd.h>
#include <unistd.h>

namespace vaskoro::platform
{

std::string passwordDatabaseHome()
{
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir && entry->pw_dir[0] != '\0')
        return entry->pw_dir;
    return QFile::encodeName(QDir::homePath()).toStdString();
}

Services linuxServices()
{
    Services services;
    services.settings = std::make_shared<SettingsStore>(SettingsStore::defaultPath());
    for (const QString& language : QLocale::system().uiLanguages())
        services.preferredLanguages.push_back(language.toStdString());
    services.elevation = std::make_shared<PkexecElevation>();
    static_cast<FileActionServices&>(services) = linuxFileActions();
    services.homeFolder = passwordDatabaseHome;
    services.executablePath = [] {
        const QString path = QCoreApplication::applicationFilePath();
        return QFile::encodeName(path).toStdString();
    };
    services.temporaryFolder = [] { return QFile::encodeName(QDir::tempPath()).toStdString(); };
    return services;
}

} // namespace vaskoro::platform
