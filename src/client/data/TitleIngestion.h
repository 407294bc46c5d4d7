#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QVariantList>

#include <optional>

class SecurityBridge;
class SqliteConnection;

// Turns backend title records into `movies` rows and writes a batch of them.
class TitleIngestion
{
public:
    // The 30 columns ingestion writes, in the order of TitleRow::values.
    static const QStringList Columns;

    struct TitleRow
    {
        QString code;
        bool deleted = false;       // delete the row with this code, nothing else
        QVariantList values;        // one per column; an invalid QVariant is NULL
    };

    // The row of one record; none when the record has no text code. Throws DatabaseError
    // for a malformed record (a non-text code or name_vi, a list or object where a plain
    // value belongs). Protected columns go through the bridge's encrypt export.
    static std::optional<TitleRow> buildRow(const QJsonObject &record, const SecurityBridge &bridge);

    // Deletes, updates or inserts every record in one transaction; any failure rolls the
    // whole batch back and is thrown. is_favorite and _id are never written.
    static void ingest(SqliteConnection &connection, const QJsonArray &records, const SecurityBridge &bridge);
};
