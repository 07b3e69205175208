/*
 * Keeps settings as one JSON object in a file: the constructor reads it once, each change updates
 * the object in memory and rewrites the whole file, and m_error holds the last read or write
 * problem until a successful save clears it. The free functions read typed numbers and carry
 * file-system paths, which need not be UTF-8, as setting strings.
 */
#include "SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStandardPaths>
#include <QVariant>
#include <QtDebug>

namespace vaskoro::platform
{

SettingsStore::SettingsStore(QString filePath)
    : m_path(std::move(filePath))
{
    load();
}

QString SettingsStore::defaultPath()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (folder.isEmpty())
        folder = QDir::homePath() + "/.config";
    return folder + "/vaskoro/settings.json";
}

std::optional<QString> SettingsStore::string(const QString& key) const
{
    const QJsonValue found = value(key);
    // A value that is present but not a string, such as a number, counts as absent.
    return found.isString() ? std::optional(found.toString()) : std::nullopt;
}

qint64 SettingsStore::integer(const QString& key) const
{
    // Missing keys, reals such as 3.5 and non-numbers all read as 0.
    return integerValue(value(key)).value_or(0);
}

bool SettingsStore::boolean(const QString& key) const
{
    // Anything but a JSON boolean reads as false.
    return value(key).toBool(false);
}

void SettingsStore::setValue(const QString& key, const QJsonValue& value)
{
    m_values.insert(key, value);
    save();
}

void SettingsStore::setValues(const QJsonObject& values)
{
    for (auto entry = values.begin(); entry != values.end(); ++entry)
        m_values.insert(entry.key(), entry.value());
    // Keys from `values` replace existing ones, with a single file write for the whole batch.
    save();
}

void SettingsStore::remove(const QString& key)
{
    // Removing a key that is not there writes nothing.
    if (m_values.contains(key)) {
        m_values.remove(key);
        save();
    }
}

void SettingsStore::load()
{
    QFile file(m_path);
    // A missing file is no error; the values stay empty.
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("cannot read %1: %2").arg(m_path, file.errorString());
        qWarning().noquote() << "Settings:" << m_error;
        return;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    file.close();
    if (document.isObject()) {
        m_values = document.object();
        return;
    }
    // Keep what cannot be read for the user to look at; the next save would replace it.
    const QString aside = m_path + ".unreadable";
    // QFile::rename does not overwrite, so the copy set aside earlier is removed first.
    QFile::remove(aside);
    QFile::rename(m_path, aside);
    // Valid JSON that is not an object, such as an array, reports no parse error, hence the
    // separate wording.
    m_error = QStringLiteral("%1 is not a settings file (%2); moved to %3")
                  .arg(m_path,
                      parseError.error == QJsonParseError::NoError ? QStringLiteral("not an object")
                                                                   : parseError.errorString(),
                      aside);
    qWarning().noquote() << "Settings:" << m_error;
}

void SettingsStore::save()
{
    // QSaveFile writes a temporary file that commit puts in place, so a failed save leaves the old
    // file whole.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly)) {
        m_error = QStringLiteral("cannot write %1: %2").arg(m_path, file.errorString());
        qWarning().noquote() << "Settings:" << m_error;
        return;
    }
    file.write(QJsonDocument(m_values).toJson(QJsonDocument::Indented));
    if (!file.commit()) {
        m_error = QStringLiteral("cannot write %1: %2").arg(m_path, file.errorString());
        qWarning().noquote() << "Settings:" << m_error;
        return;
    }
    m_error.clear();
}

std::optional<qint64> integerValue(const QJsonValue& value)
{
    // Qt keeps a number written without fraction or exponent as a 64-bit integer.
    if (!value.isDouble())
        return std::nullopt;
    const QVariant variant = value.toVariant();
    if (variant.typeId() == QMetaType::LongLong)
        return variant.toLongLong();
    return std::nullopt;
}

std::optional<double> realValue(const QJsonValue& value)
{
    return value.isDouble() ? std::optional(value.toDouble()) : std::nullopt;
}

QString pathToSetting(const std::string& path)
{
    const QByteArray bytes = QByteArray::fromStdString(path);
    const QString text = QString::fromUtf8(bytes);
    if (text.toUtf8() == bytes && !text.startsWith(QChar(0)))
        return text;
    // Bytes that are not UTF-8, or text beginning with NUL, are stored as NUL plus lowercase hex:
    // "/a" followed by byte 0xff becomes NUL and "2f61ff", which no plain UTF-8 setting starts
    // with.
    return QChar(0) + QString::fromLatin1(bytes.toHex());
}

std::string pathFromSetting(const QString& text)
{
    if (text.startsWith(QChar(0))) {
        const QByteArray hex = text.mid(1).toLatin1();
        const QByteArray bytes = QByteArray::fromHex(hex);
        // Only well-formed hex, compared case-insensitively, counts as encoded; anything else is
        // taken as the text's UTF-8 bytes.
        if (bytes.toHex() == hex.toLower())
            return bytes.toStdString();
    }
    return text.toStdString();
}

} // namespace vaskoro::platform
