#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>
#include <string>

namespace vaskoro::platform
{

// The per-user settings: one JSON object in a file, every key written to disk at once.
//
// Not QSettings: its INI format gives back numbers, bools and one-element lists as strings
// after a restart. JSON keeps the types (an integer is read back as an integer, a list of one
// string as a list). Each write replaces the file atomically (QSaveFile), so a crash while
// saving leaves the previous file intact. A file that is not a JSON object is moved aside to
// "<name>.unreadable" rather than overwritten, and the settings start empty.
class SettingsStore
{
public:
    explicit SettingsStore(QString filePath);

    // "settings.json" in the application's configuration folder (XDG_CONFIG_HOME/vaskoro).
    static QString defaultPath();

    const QString& filePath() const { return m_path; }

    // Undefined when the key is absent.
    QJsonValue value(const QString& key) const { return m_values.value(key); }
    bool contains(const QString& key) const { return m_values.contains(key); }
    std::optional<QString> string(const QString& key) const;
    // 0 when absent or not an integer, as a defaults store answers.
    qint64 integer(const QString& key) const;
    // false when absent or not a bool.
    bool boolean(const QString& key) const;

    void setValue(const QString& key, const QJsonValue& value);
    // Several keys in one write of the file.
    void setValues(const QJsonObject& values);
    void remove(const QString& key);

    // Why the last load or save failed; empty after a success.
    const QString& lastError() const { return m_error; }

private:
    void load();
    void save();

    QString m_path;
    QJsonObject m_values;
    QString m_error;
};

// An integer as the file stores it (5, not 5.5 or "5"); JSON numbers written without a
// fraction or exponent read back as integers.
std::optional<qint64> integerValue(const QJsonValue& value);
// Any number.
std::optional<double> realValue(const QJsonValue& value);

// A path (bytes) as a settings string and back. Linux names need not be UTF-8; such a path is
// stored as a NUL character followed by its bytes in hex. No real path holds a NUL, so this
// never mistakes one path for another, and UTF-8 paths are stored as they read.
QString pathToSetting(const std::string& path);
std::string pathFromSetting(const QString& text);

} // namespace vaskoro::platform
