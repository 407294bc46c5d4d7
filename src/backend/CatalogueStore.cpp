/*
 * Keeps each title as two JSON texts: `source`, as imported, and `record`, the form clients
 * receive. Writers prepare the client form once, so a sync can mostly join stored text without
 * parsing it. Media paths stay relative in the table and get the public URL only when read, so
 * changing that URL needs no rewrite. Removed titles stay as tombstone rows, which lets
 * incremental syncs report them.
 */
#include "backend/CatalogueStore.h"

#include "backend/BackendDatabase.h"
#include "backend/DocumentStore.h"

#include <QJsonDocument>

const QStringList CatalogueStore::ImageKeys{"cover_art", "banner", "backdrop", "thumbnail_1", "thumbnail",
                                            "image", "poster_url", "poster", "thumbnail_2", "poster_landscape"};

static constexpr auto StorageKey = "storage";

CatalogueStore::CatalogueStore(BackendDatabase &db)
    : m_db(db)
{
}

static QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Worked out when a title is stored and kept in the relative_media column, so changesSince knows
// which records it has to parse.
static bool hasRelativeMedia(const QJsonObject &record)
{
    for (const QString &key : CatalogueStore::ImageKeys) {
        if (record.value(key).toString().startsWith(QLatin1String("/media/")))
            return true;
    }
    return false;
}

static QByteArray withAbsoluteMedia(const QString &recordText, const QString &publicUrl)
{
    QJsonObject record = QJsonDocument::fromJson(recordText.toUtf8()).object();
    for (const QString &key : CatalogueStore::ImageKeys) {
        const QString value = record.value(key).toString();
        if (value.startsWith(QLatin1String("/media/")))
            record.insert(key, publicUrl + value);
    }
    return compact(record);
}

// Also returns tombstones, with `deleted` set and an empty source, so callers must check the flag.
std::optional<CatalogueStore::Title> CatalogueStore::title(const QString &code) const
{
    return m_db.transaction([&]() -> std::optional<Title> {
        auto query = m_db.prepare("SELECT source, last_updated_ms, is_deleted FROM movies WHERE code = ?");
        query.bindAll(code);
        if (!query.next())
            return std::nullopt;
        Title title;
        title.code = code;
        title.source = QJsonDocument::fromJson(query.text(0).toUtf8()).object();
        // Read from the source text; the table's own storage column is not filled by the inserts
        // here and keeps its default.
        title.storage = title.source.value(StorageKey).toObject();
        title.lastUpdatedMs = query.int64(1);
        title.deleted = query.int64(2) != 0;
        return title;
    });
}

QStringList CatalogueStore::liveCodes() const
{
    return m_db.transaction([&] {
        QStringList codes;
        auto query = m_db.prepare("SELECT code FROM movies WHERE is_deleted = 0");
        while (query.next())
            codes.append(query.text(0));
        return codes;
    });
}

void CatalogueStore::store(const QString &code, const QJsonObject &source, qint64 lastUpdatedMs)
{
    QJsonObject record = source;
    // The storage block is left out of the client form and survives only in the source.
    record.remove(StorageKey);
    record.insert("last_updated", DocumentStore::timestamp(lastUpdatedMs));
    m_db.transaction([&] {
        // REPLACE deletes the old row first, so columns not listed fall back to their defaults.
        // Storing over a tombstone brings the title back to life.
        m_db.prepare("INSERT OR REPLACE INTO movies(code, record, source, last_updated_ms, is_deleted, relative_media) "
                     "VALUES(?, ?, ?, ?, 0, ?)")
            .bindAll(code, QString::fromUtf8(compact(record)), QString::fromUtf8(compact(source)), lastUpdatedMs,
                     hasRelativeMedia(record))
            .exec();
    });
}

void CatalogueStore::storeTombstone(const QString &code, qint64 lastUpdatedMs)
{
    const QJsonObject record{{"code", code}, {"is_deleted", true}, {"last_updated", DocumentStore::timestamp(lastUpdatedMs)}};
    m_db.transaction([&] {
        // The source is wiped, but the row stays with a new stamp so that syncs after the removal
        // pick it up.
        m_db.prepare("INSERT OR REPLACE INTO movies(code, record, source, last_updated_ms, is_deleted, relative_media) "
                     "VALUES(?, ?, '{}', ?, 1, 0)")
            .bindAll(code, QString::fromUtf8(compact(record)), lastUpdatedMs)
            .exec();
    });
}

// The bound is exclusive: a record stamped exactly `sinceMs` is not sent again. Tombstones are
// included. Both queries run in one transaction and so see the same rows.
QByteArray CatalogueStore::changesSince(qint64 sinceMs, const QString &publicUrl) const
{
    // Records are kept as ready JSON text and joined as they are; only records that point
    // at this server's media are parsed to make their URLs absolute.
    return m_db.transaction([&] {
        // The cast makes LENGTH count bytes instead of characters, and COUNT(*) adds one comma per
        // record. Two records of 100 and 200 bytes give 302, and the extra 64 covers the wrapper.
        // Lengthened media URLs can exceed this, in which case the array simply grows.
        auto size = m_db.prepare("SELECT COALESCE(SUM(LENGTH(CAST(record AS BLOB))) + COUNT(*), 0) FROM movies "
                                 "WHERE last_updated_ms > ?");
        size.bindAll(sinceMs);
        size.next();
        QByteArray body;
        body.reserve(size.int64(0) + 64);
        body += "{\"movies\":[";
        auto query = m_db.prepare("SELECT record, relative_media FROM movies WHERE last_updated_ms > ? "
                                  "ORDER BY last_updated_ms, code");
        query.bindAll(sinceMs);
        bool first = true;
        while (query.next()) {
            if (!first)
                body += ',';
            first = false;
            if (query.int64(1))
                body += withAbsoluteMedia(query.text(0), publicUrl);
            else
                body += query.bytes(0);
        }
        body += "]}";
        return body;
    });
}

std::optional<QJsonObject> CatalogueStore::publicRecord(const QString &code, const QString &publicUrl) const
{
    return m_db.transaction([&]() -> std::optional<QJsonObject> {
        // A removed title looks the same as an unknown one here, unlike in `title`.
        auto query = m_db.prepare("SELECT record FROM movies WHERE code = ? AND is_deleted = 0");
        query.bindAll(code);
        if (!query.next())
            return std::nullopt;
        return QJsonDocument::fromJson(withAbsoluteMedia(query.text(0), publicUrl)).object();
    });
}
