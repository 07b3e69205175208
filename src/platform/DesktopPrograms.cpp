#include "DesktopPrograms.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QtDebug>

#include <array>
#include <sys/stat.h>

namespace vaskoro::platform
{

namespace
{

// Common terminals, most widespread desktops' first; xterm, found almost everywhere, last.
constexpr std::array knownTerminals { "gnome-terminal", "konsole", "xfce4-terminal", "mate-terminal", "kgx", "tilix",
    "terminator", "lxterminal", "qterminal", "alacritty", "kitty", "foot", "wezterm", "urxvt", "xterm" };

// The terminal's own way to name its starting folder, by program name; none for terminals that
// simply start in their working directory.
QStringList folderArguments(const QString& name, const QString& folder)
{
    static const QStringList joined { "gnome-terminal", "mate-terminal", "xfce4-terminal", "kgx", "tilix", "terminator",
        "lxterminal", "foot" };
    if (joined.contains(name))
        return { QStringLiteral("--working-directory=") + folder };
    if (name == QLatin1String("konsole") || name == QLatin1String("qterminal"))
        return { QStringLiteral("--workdir"), folder };
    if (name == QLatin1String("alacritty"))
        return { QStringLiteral("--working-directory"), folder };
    if (name == QLatin1String("kitty"))
        return { QStringLiteral("--directory"), folder };
    if (name == QLatin1String("wezterm"))
        return { QStringLiteral("start"), QStringLiteral("--cwd"), folder };
    return {};
}

// The name that decides the options: that of the program a link such as x-terminal-emulator
// finally points to, without Debian's ".wrapper" suffix.
QString programName(const QString& program)
{
    const QString target = QFileInfo(program).canonicalFilePath();
    QString name = QFileInfo(target.isEmpty() ? program : target).fileName();
    if (name.endsWith(QLatin1String(".wrapper")))
        name.chop(8);
    return name;
}

// GNOME's configured terminal ("gnome-terminal" unless changed), when gsettings is there to ask.
QString gnomeTerminal(const QProcessEnvironment& environment)
{
    const auto gsettings = findProgram(QStringLiteral("gsettings"), environment);
    if (!gsettings)
        return {};
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProgram(*gsettings);
    process.setArguments({ QStringLiteral("get"), QStringLiteral("org.gnome.desktop.default-applications.terminal"),
        QStringLiteral("exec") });
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForFinished(2000)) {
        process.kill();
        process.waitForFinished(1000);
        return {};
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    // A GVariant string: 'name'.
    const QString value = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    if (value.size() < 3 || !value.startsWith('\'') || !value.endsWith('\''))
        return {};
    return value.mid(1, value.size() - 2);
}

} // namespace

std::optional<QString> findProgram(const QString& name, const QProcessEnvironment& environment)
{
    if (name.isEmpty())
        return std::nullopt;
    if (name.contains('/')) {
        const QFileInfo file(name);
        if (file.isAbsolute() && file.isFile() && file.isExecutable())
            return name;
        return std::nullopt;
    }
    QStringList folders;
    for (const QString& folder : environment.value(QStringLiteral("PATH")).split(':', Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(folder)) // a relative entry would depend on our working directory
            folders << folder;
    }
    if (folders.isEmpty())
        return std::nullopt;
    const QString found = QStandardPaths::findExecutable(name, folders);
    return found.isEmpty() ? std::nullopt : std::optional(found);
}

bool startDetached(const ProgramLaunch& launch, const QString& folder, const QProcessEnvironment& environment)
{
    QProcess process;
    process.setProgram(launch.program);
    process.setArguments(launch.arguments);
    process.setWorkingDirectory(folder);
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    if (process.startDetached())
        return true;
    qWarning().noquote() << "Cannot start" << launch.program << process.errorString();
    return false;
}

DesktopTerminal::DesktopTerminal(QProcessEnvironment environment)
    : m_environment(std::move(environment))
{
}

QString DesktopTerminal::folderFor(const std::string& path)
{
    std::string folder = path;
    for (;;) {
        struct stat status {
        };
        const bool isFolder = ::stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
        if ((isFolder && qtCanName(folder)) || folder == "/" || folder == ".")
            return QFile::decodeName(QByteArray::fromStdString(folder));
        folder = parentFolder(folder);
    }
}

bool DesktopTerminal::openAt(const std::string& path)
{
    const QString folder = folderFor(path);
    // Each candidate is tried in turn: one that is found but will not start gives way to the next.
    const auto tryStart = [&](const QString& name, QStringList arguments, bool addFolderOption) {
        const auto program = findProgram(name, m_environment);
        if (!program)
            return false;
        if (addFolderOption)
            arguments += folderArguments(programName(*program), folder);
        return startDetached({ *program, arguments }, folder, m_environment);
    };

    // $TERMINAL may carry options of its own (split like a command line, never run by a shell);
    // then the user's options stand alone.
    if (const QStringList command = QProcess::splitCommand(m_environment.value(QStringLiteral("TERMINAL")));
        !command.isEmpty() && tryStart(command.first(), command.mid(1), command.size() == 1))
        return true;
    if (const QString desktops = gnomeTerminal(m_environment); !desktops.isEmpty() && tryStart(desktops, {}, true))
        return true;
    if (tryStart(QStringLiteral("x-terminal-emulator"), {}, true))
        return true;
    for (const char* name : knownTerminals) {
        if (tryStart(QString::fromLatin1(name), {}, true))
            return true;
    }
    qWarning().noquote() << "Open in terminal: no terminal program found";
    return false;
}

DesktopDiskUtility::DesktopDiskUtility(QProcessEnvironment environment)
    : m_environment(std::move(environment))
{
}

void DesktopDiskUtility::open()
{
    for (const char* name : { "gnome-disks", "partitionmanager" }) {
        if (const auto program = findProgram(QString::fromLatin1(name), m_environment)) {
            if (startDetached({ *program, {} }, {}, m_environment))
                return;
        }
    }
    qWarning().noquote() << "No disk utility found";
}

} // namespace vaskoro::platform
