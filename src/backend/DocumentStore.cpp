/*
 * Keeps documents as compact JSON text in one SQL table, keyed by collection and id. Writes pass
 * through update(), which reads, changes, measures and stores a document in a single transaction;
 * put() is an update() that discards the old fields.
 */
#include "backend/DocumentStore.h"

#include "backend/BackendDatabase.h"
#include "backend/FirestoreValue.h"
#include "common/Clock.h"

#include <QDateTime>
#include <QJsonDocument>

DocumentStore::DocumentStore(BackendDatabase &db)
    : m_db(db)
{
}

// For example, 1500 ms becomes 1 second and 500000000 nanoseconds.
QJsonObject DocumentStore::timestamp(qint64 ms)
{
    return QJsonObject{{"_seconds", ms / 1000}, {"_nanoseconds", (ms % 1000) * 1000000}};
}

// Opens a transaction of its own although update() calls it within one, so
// BackendDatabase::transaction() has to allow nesting.
std::optional<DocumentStore::Document> DocumentStore::get(const QString &collection, const QString &id) const
{
    return m_db.transaction([&]() -> std::optional<Document> {
        auto query = m_db.prepare("SELECT fields, create_ms, update_ms FROM documents WHERE collection = ? AND doc_id = ?");
        query.bindAll(collection, id);
        if (!query.next())
            return std::nullopt;
        return Document{QJsonDocument::fromJson(query.text(0).toUtf8()).object(), query.int64(1), query.int64(2)};
    });
}

void DocumentStore::put(const QString &collection, const QString &id, const QJsonObject &fields)
{
    update(collection, id, [&](QJsonObject &current) { current = fields; });
}

DocumentStore::Document DocumentStore::update(const QString &collection, const QString &id,
                                              const std::function<void(QJsonObject &)> &change)
{
    return m_db.transaction([&] {
        const qint64 now = Clock::nowMs();
        // A new document gets the same time for both stamps. An existing one keeps createMs, and
        // the conflict clause below leaves create_ms alone.
        Document document = get(collection, id).value_or(Document{{}, now, now});
        change(document.fields);
        // Measured after the change but before the write, so the throw leaves the stored row as it
        // was. Exactly 1048576 bytes still pass.
        if (const qint64 size = FirestoreValue::documentSize(collection, id, document.fields); size > MaxDocumentBytes)
            throw TooLarge(size);
        document.updateMs = now;
        m_db.prepare("INSERT INTO documents(collection, doc_id, fields, create_ms, update_ms) VALUES(?, ?, ?, ?, ?) "
                     "ON CONFLICT(collection, doc_id) DO UPDATE SET fields = excluded.fields, update_ms = excluded.update_ms")
            .bindAll(collection, id, QString::fromUtf8(QJsonDocument(document.fields).toJson(QJsonDocument::Compact)),
                     document.createMs, document.updateMs)
            .exec();
        return document;
    });
}
