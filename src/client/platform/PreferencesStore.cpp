/*
 * Keeps a JSON object in memory as the working copy of the settings file. The constructor fills it
 * once; the typed getters go through valueOf, which tells an absent key from a value of the wrong
 * type, and the setters go through set, which changes the object and has persist write all of it.
 * A change made to the file by another process is not seen, and the next write replaces it.
 */
#include "platform/PreferencesStore.h"

#include "platform/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

#include <memory>

PreferencesStore::PreferencesStore(QString filePath)
    : m_filePath(std::move(filePath))
{
    QFile file(m_filePath);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly))
        throw PreferencesError("cannot read " + m_filePath.toStdString() + ": " + file.errorString().toStdString());
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    // Covers two cases: text that does not parse, an empty file included, gives a null document,
    // and valid JSON whose root is an array is refused as well.
    if (!document.isObject())
        throw PreferencesError("malformed preferences file " + m_filePath.toStdString() + ": "
                               + error.errorString().toStdString());
    m_values = document.object();
}

PreferencesStore &PreferencesStore::instance()
{
    // Assigned only after the constructor returns, so a load that throws leaves it null.
    static std::unique_ptr<PreferencesStore> store;
    if (!store)
        store = std::make_unique<PreferencesStore>(AppPaths::preferencesFile());
    return *store;
}

QJsonValue PreferencesStore::valueOf(const QString &key, QJsonValue::Type expected, const char *typeName) const
{
    const QJsonValue value = m_values.value(key);
    // A stored JSON null is not undefined: it goes on to the type check and throws.
    if (value.isUndefined())
        return value;
    // JSON has one number type, so an integer is known by surviving the trip through qint64: 3.0
    // gives 3 and passes, while 1.5 makes toInteger return 0 and is refused.
    const bool integerWanted = expected == QJsonValue::Double;
    const bool matches = value.type() == expected
        && (!integerWanted || value.toDouble() == double(value.toInteger()));
    if (!matches)
        throw PreferencesError("preference '" + key.toStdString() + "' is not a " + typeName);
    return value;
}

std::optional<bool> PreferencesStore::getBool(const QString &key) const
{
    const QJsonValue value = valueOf(key, QJsonValue::Bool, "boolean");
    return value.isUndefined() ? std::nullopt : std::optional(value.toBool());
}

std::optional<qint64> PreferencesStore::getInt(const QString &key) const
{
    const QJsonValue value = valueOf(key, QJsonValue::Double, "integer");
    return value.isUndefined() ? std::nullopt : std::optional(value.toInteger());
}

std::optional<QString> PreferencesStore::getText(const QString &key) const
{
    const QJsonValue value = valueOf(key, QJsonValue::String, "text");
    return value.isUndefined() ? std::nullopt : std::optional(value.toString());
}

void PreferencesStore::setBool(const QString &key, bool value) { set(key, value); }
void PreferencesStore::setInt(const QString &key, qint64 value) { set(key, value); }
void PreferencesStore::setText(const QString &key, const QString &value) { set(key, value); }

void PreferencesStore::remove(const QString &key)
{
    m_values.remove(key);
    persist();
}

void PreferencesStore::set(const QString &key, const QJsonValue &value)
{
    m_values.insert(key, value);
    persist();
}

void PreferencesStore::persist() const
{
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly)) {
        throw PreferencesError("cannot write " + m_filePath.toStdString() + ": " + file.errorString().toStdString());
    }
    // Set before the data goes in, so the text is written under owner-only permissions, which the
    // rename carries over.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    file.write(QJsonDocument(m_values).toJson(QJsonDocument::Indented));
    // QSaveFile remembers a failed write, so commit() also reports an error of the unchecked write
    // above.
    if (!file.commit())
        throw PreferencesError("cannot save " + m_filePath.toStdString() + ": " + file.errorString().toStdString());
}
