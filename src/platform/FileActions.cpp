/*
 * Builds the Linux set of file-action services and holds the byte-level path helpers they share:
 * the file URI, the parent folder and the check that Qt can name a path.
 */
#include "FileActions.h"

#include "DesktopPrograms.h"
#include "FreedesktopFileManager.h"
#include "FreedesktopTrash.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>

namespace vaskoro::platform
{

namespace
{

class ApplicationClipboard : public Clipboard
{
public:
    void setText(const QString& text) override
    {
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(text);
    }
};

} // namespace

FileActionServices linuxFileActions()
{
    FileActionServices services;
    services.fileManager = std::make_shared<FreedesktopFileManager>();
    services.trash = std::make_shared<FreedesktopTrash>();
    services.terminal = std::make_shared<DesktopTerminal>();
    services.diskUtility = std::make_shared<DesktopDiskUtility>();
    services.clipboard = std::make_shared<ApplicationClipboard>();
    return services;
}

QByteArray fileUri(const std::string& path)
{
    return "file://" + QByteArray::fromStdString(path).toPercentEncoding("/");
}

std::string parentFolder(const std::string& path)
{
    std::string parent = path;
    // Trailing slashes go first, so "/home/a/" yields "/home"; a lone "/" stays and yields "/"
    // again.
    while (parent.size() > 1 && parent.back() == '/')
        parent.pop_back();
    const auto slash = parent.rfind('/');
    if (slash == std::string::npos)
        return ".";
    // A slash at index 0, as in "/a", leaves "/" rather than an empty string.
    parent.resize(slash == 0 ? 1 : slash);
    return parent;
}

bool qtCanName(const std::string& path)
{
    const QByteArray bytes = QByteArray::fromStdString(path);
    // A byte sequence that is not UTF-8 decodes to different characters, which encode back to
    // different bytes, so the comparison fails.
    return QFile::encodeName(QFile::decodeName(bytes)) == bytes;
}

} // namespace vaskoro::platform
