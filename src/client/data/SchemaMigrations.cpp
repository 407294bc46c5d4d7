#include "data/SchemaMigrations.h"

#include "data/DatabaseError.h"
#include "data/SqliteConnection.h"
#include "data/SqliteStatement.h"
#include "data/SqliteTransaction.h"

#include <QLoggingCategory>
#include <QStringList>

Q_LOGGING_CATEGORY(lcMigrations, "quillora.data.migrations")

namespace SchemaMigrations {

const char *const MoviesDefinition =
    "CREATE TABLE IF NOT EXISTS movies ("
    "_id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "code TEXT UNIQUE NOT NULL, "
    "name_vi TEXT NOT NULL, "
    "name_vi_no_accent TEXT, "
    "name_en TEXT, "
    "group_name TEXT, "
    "thumbnail_1 TEXT, "
    "thumbnail_2 TEXT, "
    "cover_art TEXT, "
    "linked TEXT, "
    "year INTEGER, "
    "genres TEXT, "
    "format TEXT, "
    "f_audio TEXT, "
    "f_video TEXT, "
    "total_seasons INTEGER, "
    "current_season INTEGER, "
    "season TEXT, "
    "status TEXT, "
    "episode_count INTEGER, "
    "description TEXT, "
    "is_favorite INTEGER DEFAULT 0 CHECK(is_favorite IN (0,1)), "
    "available_episodes TEXT, "
    "view_count INTEGER DEFAULT 0, "
    "episode_labels TEXT, "
    "arlet TEXT, "
    "last_updated_ms INTEGER DEFAULT 0, "
    "versions_json TEXT, "
    "episode_maps_json TEXT, "
    "available_labels TEXT, "
    "tester_labels TEXT, "
    "episode_groups_json TEXT)";

const char *const WatchProgressDefinition =
    "CREATE TABLE IF NOT EXISTS watch_progress ("
    "movie_code TEXT NOT NULL, "
    "version_id TEXT NOT NULL, "
    "episode_label TEXT NOT NULL, "
    "last_position INTEGER NOT NULL, "
    "updated_at TEXT NOT NULL, "
    "watched_episodes TEXT, "
    "PRIMARY KEY (movie_code, version_id))";

namespace {

// The columns later versions added to `movies`, each with its type.
const QList<std::pair<QString, QString>> AddedMovieColumns = {
    {QStringLiteral("season"), QStringLiteral("TEXT")},
    {QStringLiteral("versions_json"), QStringLiteral("TEXT")},
    {QStringLiteral("episode_maps_json"), QStringLiteral("TEXT")},
    {QStringLiteral("available_labels"), QStringLiteral("TEXT")},
    {QStringLiteral("tester_labels"), QStringLiteral("TEXT")},
    {QStringLiteral("episode_groups_json"), QStringLiteral("TEXT")},
};

// One upgrade step: its statements run in order and the first failure ends the step
// (typically a column the file already has); the next step runs regardless.
void runStep(SqliteConnection &connection, const QStringList &statements)
{
    try {
        for (const QString &sql : statements)
            connection.execute(sql);
    } catch (const DatabaseError &error) {
        qCInfo(lcMigrations) << "upgrade step skipped:" << error.what();
    }
}

void create(SqliteConnection &connection)
{
    connection.execute(QString::fromUtf8(MoviesDefinition));
    connection.execute(QString::fromUtf8(WatchProgressDefinition));
}

void upgrade(SqliteConnection &connection, qint64 from)
{
    if (from < 20)
        runStep(connection, {QStringLiteral("ALTER TABLE movies ADD COLUMN season TEXT")});
    // Each column on its own: a file that already has the first column of a pair must
    // still gain the second.
    if (from < 21) {
        runStep(connection, {QStringLiteral("ALTER TABLE movies ADD COLUMN versions_json TEXT")});
        runStep(connection, {QStringLiteral("ALTER TABLE movies ADD COLUMN episode_maps_json TEXT")});
    }
    if (from < 22) {
        runStep(connection, {QStringLiteral("ALTER TABLE movies ADD COLUMN available_labels TEXT")});
        runStep(connection, {QStringLiteral("ALTER TABLE movies ADD COLUMN tester_labels TEXT")});
    }
    if (from < 23)
        runStep(connection, {QStringLiteral("ALTER TABLE watch_progress ADD COLUMN watched_episodes TEXT")});
    if (from < 24)
        runStep(connection, {QStringLiteral("ALTER TABLE movies ADD COLUMN episode_groups_json TEXT")});
    if (from < 25)
        runStep(connection, {QStringLiteral("ALTER TABLE watch_progress ADD COLUMN version_id TEXT")});
    if (from < 26)
        runStep(connection, {QStringLiteral("DROP TABLE IF EXISTS watch_progress"),
                             QString::fromUtf8(WatchProgressDefinition)});
}

QStringList columnsOf(SqliteConnection &connection, const QString &table)
{
    SqliteStatement statement(connection, QStringLiteral("PRAGMA table_info(%1)").arg(table));
    QStringList names;
    while (statement.step())
        names << statement.textAt(1);
    return names;
}

// A file stamped current by an older client whose upgrade skipped a column would fail
// every later ingestion; the missing columns are added back.
void mendMissingColumns(SqliteConnection &connection)
{
    const QStringList present = columnsOf(connection, QStringLiteral("movies"));
    if (present.isEmpty())
        return;
    for (const auto &[column, type] : AddedMovieColumns) {
        if (!present.contains(column))
            runStep(connection, {QStringLiteral("ALTER TABLE movies ADD COLUMN %1 %2").arg(column, type)});
    }
}

}

void addReadIndexes(SqliteConnection &connection)
{
    // Only speed-ups: a file where one cannot be built (a full disk, a damaged table) still
    // opens and answers every query, only slower.
    const QList<std::pair<const char *, QString>> indexes = {
        // Name search scans every title with a leading-wildcard LIKE; this index holds the
        // searched column and every column the search orders by, so the scan reads the small
        // index instead of the wide rows.
        {"search", QStringLiteral("CREATE INDEX IF NOT EXISTS movies_name_search ON movies "
                                  "(name_vi_no_accent, name_vi, year, last_updated_ms)")},
        // The newest titles (home grids, category lists) read the first rows of this index
        // instead of sorting the whole table; its implied rowid order is the tie-break. The
        // planner also walks it for a name search in that order, so it holds the searched
        // column: the walk then tests each name in the index, never in the wide rows.
        {"newest", QStringLiteral("CREATE INDEX IF NOT EXISTS movies_newest ON movies "
                                  "(last_updated_ms, name_vi_no_accent)")},
    };
    for (const auto &[purpose, sql] : indexes) {
        try {
            connection.execute(sql);
        } catch (const DatabaseError &error) {
            qCWarning(lcMigrations) << purpose << "index not built:" << error.what();
        }
    }
}

void apply(SqliteConnection &connection)
{
    const qint64 stored = connection.userVersion();
    if (stored == CurrentVersion) {
        mendMissingColumns(connection);
        return;
    }
    SqliteTransaction transaction(connection);
    if (stored == 0)
        create(connection);
    else if (stored >= 1 && stored < CurrentVersion)
        upgrade(connection, stored);
    connection.execute(QStringLiteral("PRAGMA user_version = %1").arg(CurrentVersion));
    transaction.commit();
}

}
