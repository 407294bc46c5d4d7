#pragma once

#include "data/DatabaseService.h"
#include "data/SqliteConnection.h"
#include "data/SqliteStatement.h"
#include "platform/PreferencesStore.h"
#include "services/SecurityBridge.h"
#include "support/TestRecords.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <exception>

// The error a task ends with ("" when it succeeds). QCoro::waitFor itself never returns
// when the awaited task throws.
template <typename T>
QCoro::Task<QString> errorMessageOf(QCoro::Task<T> task)
{
    try {
        co_await task;
    } catch (const std::exception &error) {
        co_return QString::fromUtf8(error.what());
    }
    co_return QString();
}

template <typename T>
QString errorText(QCoro::Task<T> task)
{
    return QCoro::waitFor(errorMessageOf(std::move(task)));
}

// A fresh service over a temporary data folder, with its own preferences and an unbound
// bridge (protected columns are then stored as empty text).
struct TestDatabase
{
    QTemporaryDir dir;
    PreferencesStore preferences{dir.filePath(QStringLiteral("prefs.json"))};
    SecurityBridge bridge;
    DatabaseService service{dataDir(), preferences, bridge};

    QString dataDir() const { return dir.filePath(QStringLiteral("data")); }
    QString databasePath() const { return QDir(dataDir()).filePath(QString::fromLatin1(DatabaseService::FileName)); }

    void open() { QCoro::waitFor(service.getDatabase()); }
    void ingest(const QJsonArray &records) { QCoro::waitFor(service.ingestTitles(recordsOf(records))); }
};

// The rows of a query on a second connection to the same file.
inline QList<QVariantMap> rowsOf(const QString &databasePath, const QString &sql, const QVariantList &arguments = {})
{
    SqliteConnection connection(databasePath);
    SqliteStatement statement(connection, sql);
    statement.bindAll(arguments);
    QList<QVariantMap> rows;
    while (statement.step())
        rows << statement.row();
    return rows;
}

inline QVariant scalarOf(const QString &databasePath, const QString &sql, const QVariantList &arguments = {})
{
    const QList<QVariantMap> rows = rowsOf(databasePath, sql, arguments);
    return rows.isEmpty() || rows.first().isEmpty() ? QVariant() : rows.first().first();
}

inline QJsonObject jsonObject(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

inline QStringList codesOf(const QList<QVariantMap> &rows)
{
    QStringList codes;
    for (const QVariantMap &row : rows)
        codes << row.value(QStringLiteral("code")).toString();
    return codes;
}
