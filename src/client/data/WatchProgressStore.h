#pragma once

#include "data/DataRows.h"

#include <QList>
#include <QString>

class SqliteConnection;

// The multi-step progress operations, run on the database thread.
namespace WatchProgressStore {

struct Save
{
    QString code;
    QString versionId;
    QString episodeLabel;
    qint64 positionSeconds = 0;
    QString updatedAt;  // local time, ISO-8601 with milliseconds
};

// Replaces the (code, version) row, adding the label's episode number to the watched list.
void save(SqliteConnection &connection, const Save &progress);

// Cloud history rows: a row goes in when its (code, version) has none locally, and
// replaces the local one only when its updated_at text is greater (compared as texts,
// NULL as ""). The caller holds the transaction.
void merge(SqliteConnection &connection, const QList<ProgressRow> &rows);

// Newest first, one entry per title: the title's movies row plus the last-watched keys.
// Titles missing from `movies` are left out.
QList<MovieRow> history(SqliteConnection &connection, int limit);

// The first run of digits anywhere in the label ("Tập 7" gives 7, 1-2 gives 1), else 0.
qint64 firstNumberIn(const QString &label);

}
