#pragma once

#include "FileActions.h"

#include <QDBusConnection>

#include <functional>

namespace vaskoro::platform
{

// The file manager behind org.freedesktop.FileManager1 on the session bus (Nautilus, Dolphin,
// Nemo, Caja, Thunar…). Revealing falls back to opening the item's folder with xdg-open when
// no file manager answers.
class FreedesktopFileManager : public FileManager
{
public:
    explicit FreedesktopFileManager(
        QDBusConnection bus = QDBusConnection::sessionBus(), QString xdgOpen = QStringLiteral("xdg-open"));

    void reveal(const std::string& path) override { reveal(path, nullptr); }
    // As reveal(path); `done`, when given, learns later whether a window was asked for: the
    // file manager took the request, or xdg-open ended with status 0.
    void reveal(const std::string& path, std::function<void(bool shown)> done);
    void showItemProperties(const std::string& path, std::function<void(bool shown)> done) override;

private:
    QDBusConnection m_bus;
    QString m_xdgOpen;
};

} // namespace vaskoro::platform
