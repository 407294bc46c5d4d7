#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>
#include <stdexcept>

class PreferencesError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The client's small local settings: booleans, 64-bit integers and texts by key, kept in
// one JSON file per user. Reads come from memory; every write updates memory at once and
// then replaces the file atomically (temporary file + rename), so a crash mid-write keeps
// the previous file whole.
class PreferencesStore
{
public:
    // Loads the file (a missing file is an empty store). Throws PreferencesError when the
    // file exists but cannot be read or parsed.
    explicit PreferencesStore(QString filePath);

    // The process-wide store at AppPaths::preferencesFile(). A failed load throws and the
    // next call tries again.
    static PreferencesStore &instance();

    // None when the key is absent; PreferencesError when it holds another type.
    std::optional<bool> getBool(const QString &key) const;
    std::optional<qint64> getInt(const QString &key) const;
    std::optional<QString> getText(const QString &key) const;

    // The value in memory changes even when persisting fails (PreferencesError).
    void setBool(const QString &key, bool value);
    void setInt(const QString &key, qint64 value);
    void setText(const QString &key, const QString &value);
    void remove(const QString &key);

    QString filePath() const { return m_filePath; }

private:
    void set(const QString &key, const QJsonValue &value);
    QJsonValue valueOf(const QString &key, QJsonValue::Type expected, const char *typeName) const;
    void persist() const;

    QString m_filePath;
    QJsonObject m_values;
};
