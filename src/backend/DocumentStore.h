#pragma once

#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>

class BackendDatabase;

// Documents of the document database ("users", "app_config"), each a plain JSON object of
// fields. Time stamps inside fields are kept as {"_seconds","_nanoseconds"} objects, the
// form the functions send; the REST layer turns them into timestamp values.
class DocumentStore
{
public:
    // The hosted store's limit on one document.
    static constexpr qint64 MaxDocumentBytes = 1024 * 1024;

    // A write that would make a document larger than MaxDocumentBytes; nothing is written.
    struct TooLarge : std::runtime_error
    {
        explicit TooLarge(qint64 bytes)
            : std::runtime_error("document too large")
            , size(bytes)
        {
        }
        qint64 size;
    };

    struct Document
    {
        QJsonObject fields;
        qint64 createMs = 0;
        qint64 updateMs = 0;
    };

    explicit DocumentStore(BackendDatabase &db);

    std::optional<Document> get(const QString &collection, const QString &id) const;
    void put(const QString &collection, const QString &id, const QJsonObject &fields);
    // Read-modify-write in one transaction; a missing document starts empty. Throws TooLarge.
    Document update(const QString &collection, const QString &id, const std::function<void(QJsonObject &)> &change);

    static QJsonObject timestamp(qint64 ms);

private:
    BackendDatabase &m_db;
};
