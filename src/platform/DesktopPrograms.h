#pragma once

#include "FileActions.h"

#include <QProcessEnvironment>
#include <QStringList>

#include <optional>

namespace vaskoro::platform
{

// A program to start: its absolute path and arguments.
struct ProgramLaunch {
    QString program;
    QStringList arguments;
};

// `name` as the environment's $PATH finds it, or `name` itself when it holds a "/" and is
// executable; nothing when not found.
std::optional<QString> findProgram(const QString& name, const QProcessEnvironment& environment);

// Starts `launch` detached from us, in `folder` (empty: our own), with `environment`, argv only.
bool startDetached(const ProgramLaunch& launch, const QString& folder, const QProcessEnvironment& environment);

// The user's terminal emulator, looked up anew on every call in this order: $TERMINAL, the
// GNOME desktop's configured terminal, x-terminal-emulator, then a list of common terminals.
// It starts in the folder as its working directory, and with the program's own
// working-directory option where it has one (some start their windows from a server that
// ignores the working directory).
class DesktopTerminal : public Terminal
{
public:
    explicit DesktopTerminal(QProcessEnvironment environment = QProcessEnvironment::systemEnvironment());
    bool openAt(const std::string& path) override;

    // The folder the terminal opens in for `path`: `path` when it is a folder, else its folder;
    // for a name that does not exist, or one Qt cannot name, the nearest such folder above it.
    static QString folderFor(const std::string& path);

private:
    QProcessEnvironment m_environment;
};

// GNOME Disks, else KDE Partition Manager, from $PATH. Failures are ignored.
class DesktopDiskUtility : public DiskUtility
{
public:
    explicit DesktopDiskUtility(QProcessEnvironment environment = QProcessEnvironment::systemEnvironment());
    void open() override;

private:
    QProcessEnvironment m_environment;
};

} // namespace vaskoro::platform
