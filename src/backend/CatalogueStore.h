#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

class BackendDatabase;

// The catalogue: one row per title code holding the record as clients receive it (with its
// `last_updated` stamp), the record as it was imported (to tell changes apart), the
// server-only storage location of its episodes, and a tombstone flag for removed titles.
class CatalogueStore
{
public:
    struct Title
    {
        QString code;
        QJsonObject source;  // as imported, storage included
        QJsonObject storage; // where the episode files are
        qint64 lastUpdatedMs = 0;
        bool deleted = false;
    };

    // Image members a client reads; values beginning with "/media/" are served by this
    // server and sent as absolute URLs.
    static const QStringList ImageKeys;

    explicit CatalogueStore(BackendDatabase &db);

    std::optional<Title> title(const QString &code) const;
    QStringList liveCodes() const;
    // Stores the title; the public record is derived from `source` and the stamp.
    void store(const QString &code, const QJsonObject &source, qint64 lastUpdatedMs);
    void storeTombstone(const QString &code, qint64 lastUpdatedMs);

    // {"movies":[...]}: every title changed after `sinceMs`, tombstones included, oldest first.
    QByteArray changesSince(qint64 sinceMs, const QString &publicUrl) const;
    // The public record of a live title.
    std::optional<QJsonObject> publicRecord(const QString &code, const QString &publicUrl) const;

private:
    BackendDatabase &m_db;
};
