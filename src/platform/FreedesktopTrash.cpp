#include "FreedesktopTrash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtDebug>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace vaskoro::platform
{

namespace
{

Trash::Result failed(QString reason)
{
    return { false, std::move(reason) };
}

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Qt falls back to the home Trash for every item, and when it cannot make that folder it
// trashes into the working directory and reports success. So the home Trash must exist
// before we ask.
std::optional<QString> prepareHomeTrash()
{
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataHome.isEmpty() || !QDir::isAbsolutePath(dataHome))
        return QStringLiteral("the data folder \"%1\" is not an absolute path").arg(dataHome);
    const QByteArray trash = QFile::encodeName(dataHome + QStringLiteral("/Trash"));
    std::error_code error;
    std::filesystem::create_directories(QFile::encodeName(dataHome).toStdString(), error);
    if (error)
        return QStringLiteral("cannot create %1: %2").arg(dataHome, QString::fromStdString(error.message()));
    if (::mkdir(trash.constData(), 0700) != 0 && errno != EEXIST)
        return QStringLiteral("cannot create %1: %2").arg(QFile::decodeName(trash), errnoText(errno));
    struct stat status {
    };
    if (::stat(trash.constData(), &status) != 0)
        return QStringLiteral("cannot use %1: %2").arg(QFile::decodeName(trash), errnoText(errno));
    if (!S_ISDIR(status.st_mode))
        return QStringLiteral("%1 is not a folder").arg(QFile::decodeName(trash));
    return std::nullopt;
}

// Qt 6.4 writes the original path into the .trashinfo file as it is, while readers expect it
// URL-encoded: a name with "%41" would be restored as "A", one with a line break not at all.
// Encodes what Qt wrote, absolute or relative to the volume, and leaves anything else alone.
void encodeTrashInfoPath(const QString& trashed, const QByteArray& original)
{
    const QFileInfo item(trashed);
    const QString trash = QFileInfo(item.absolutePath()).absolutePath(); // above files/
    const QString infoPath = trash + QStringLiteral("/info/") + item.fileName() + QStringLiteral(".trashinfo");
    QFile info(infoPath);
    if (!info.open(QIODevice::ReadOnly))
        return;
    const QByteArray text = info.readAll();
    info.close();
    const QByteArray head = "[Trash Info]\nPath=";
    const qsizetype dateLine = text.lastIndexOf("\nDeletionDate=");
    if (!text.startsWith(head) || dateLine < head.size())
        return;
    const QByteArray written = text.mid(head.size(), dateLine - head.size());
    if (!original.endsWith(written) || written.toPercentEncoding("/") == written)
        return;
    QSaveFile replacement(infoPath);
    if (!replacement.open(QIODevice::WriteOnly))
        return;
    replacement.write(head + written.toPercentEncoding("/") + text.mid(dateLine));
    if (!replacement.commit())
        qWarning().noquote() << "Trash: cannot rewrite" << infoPath << replacement.errorString();
}

} // namespace

Trash::Result FreedesktopTrash::moveToTrash(const std::string& path)
{
    struct stat status {
    };
    if (::lstat(path.c_str(), &status) != 0)
        return failed(errnoText(errno));
    // A name Qt cannot decode would reach a different path, possibly someone else's file.
    if (!qtCanName(path))
        return failed(QStringLiteral("the name is not valid UTF-8"));
    if (S_ISLNK(status.st_mode) && ::access(path.c_str(), F_OK) != 0)
        return failed(QStringLiteral("the symbolic link points to nothing"));
    if (const auto problem = prepareHomeTrash())
        return failed(*problem);

    // The trash info file records the path as given, so it must be absolute to be restorable.
    const QString original = QFileInfo(QFile::decodeName(QByteArray::fromStdString(path))).absoluteFilePath();
    QFile file(original);
    if (!file.moveToTrash())
        return failed(file.errorString());
    const QString trashed = file.fileName();
    if (QDir::isAbsolutePath(trashed)) {
        encodeTrashInfoPath(trashed, QFile::encodeName(original));
        return { true, {} };
    }

    // Trashed into the working directory after all: put the item back where it was.
    qWarning().noquote() << "Trash: moved" << original << "to" << trashed << "instead of a Trash folder";
    const QString reason = QStringLiteral("no Trash folder could be found or created");
    if (::rename(QFile::encodeName(trashed).constData(), path.c_str()) != 0)
        return failed(reason + QStringLiteral("; the item is now at ") + QFileInfo(trashed).absoluteFilePath());
    QFile::remove(QStringLiteral("info/%1.trashinfo").arg(QFileInfo(trashed).fileName()));
    QDir().rmdir(QStringLiteral("files")); // only when empty, as they were made for this item
    QDir().rmdir(QStringLiteral("info"));
    return failed(reason);
}

} // namespace vaskoro::platform
