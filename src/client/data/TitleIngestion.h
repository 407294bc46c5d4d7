#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QStringList>
#include <QThread>

#include <optional>
#include <variant>

class SecurityBridge;
class SqliteConnection;
class TitleRecordList;

// Turns backend title records, read straight from their JSON text, into `movies` rows and
// writes a batch of them. Members are read in the order the record lists them.
class TitleIngestion
{
public:
    // The 30 columns ingestion writes, in the order of TitleRow::values.
    static const QStringList Columns;

    // One column value: NULL, an integer, a real number or UTF-8 text.
    using Value = std::variant<std::monostate, qint64, double, QByteArray>;

    struct TitleRow
    {
        QByteArray code;
        bool deleted = false;       // delete the row with this code, nothing else
        QList<Value> values;        // one per column
    };

    // The row of one record given as JSON text; none when the record has no text code.
    // Throws DatabaseError for a malformed record (a non-text code or name_vi, a list or
    // object where a plain value belongs, text that is not JSON). Protected columns go
    // through the bridge's encrypt export.
    static std::optional<TitleRow> buildRow(QByteArrayView recordJson, const SecurityBridge &bridge);

    // Deletes, updates or inserts every record in one transaction; any failure rolls the
    // whole batch back and is thrown. is_favorite and _id are never written. Returns the
    // number of records in the list; an empty list touches nothing. Rows are built on
    // `builderThreads` threads, the calling one included.
    static qsizetype ingest(SqliteConnection &connection, const TitleRecordList &records, const SecurityBridge &bridge,
                            int builderThreads = QThread::idealThreadCount());
};
