/*
 * Turns each catalogue, search, progress and favourite request into a lambda that the worker
 * thread runs while the calling coroutine waits. The usual path is: await getDatabase, build the
 * SQL and its arguments, post the job, then update memory and emit signals once the job has
 * succeeded. Plain catalogue reads meet in queryRows, and listRows wraps it for screens that
 * prefer an empty list to an error. Lookups by code, ingestion and progress writes let errors
 * reach the caller. The favourite set is a memory copy of the is_favorite column, so setFavourite,
 * mergeFavourites and resetLocalData bring it up to date after their job.
 */
#include "data/DatabaseService.h"

#include "common/Clock.h"
#include "data/CatalogueFilters.h"
#include "data/DatabaseError.h"
#include "data/EpisodeLabels.h"
#include "data/SchemaMigrations.h"
#include "data/SqliteConnection.h"
#include "data/SqliteStatement.h"
#include "data/SqliteTransaction.h"
#include "data/TitleIngestion.h"
#include "data/TitleModel.h"
#include "data/WatchProgressStore.h"
#include "platform/AppPaths.h"
#include "platform/PreferenceKeys.h"
#include "platform/PreferencesStore.h"
#include "services/SecurityBridge.h"

#include <QCoro/QCoroSignal>
#include <QDateTime>
#include <QDir>
#include <QJsonDocument>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcDatabase, "quillora.data")

// Every job lambda is named before it is awaited: GCC 12 destroys a closure written inside a
// co_await expression twice.

namespace {

const QString FavouriteUpdateFailed = QStringLiteral("Failed to update favorite status.");
const QString SignInRequired = QStringLiteral("Vui lòng đăng nhập để thực hiện thao tác này.");
constexpr qint64 DayMs = 24 * 60 * 60 * 1000;

// What a card, its hover preview and the collection folding read of a title, and its place in
// the newest-first order (`_id` with last_updated_ms) that a further page starts after.
const QString CardColumns = QStringLiteral(
    "_id, code, name_vi, name_en, group_name, thumbnail_1, cover_art, linked, year, format, f_video, season, "
    "current_season, status, episode_count, available_episodes, view_count, last_updated_ms, available_labels");
// Must spell the column as CardColumns does: reduceCardLabels passes over a row without this key,
// which would leave its label text unopened.
const QString AvailableLabels = QStringLiteral("available_labels");

// Call it only inside a worker job, where the connection lives. The whole result is read into
// memory, so the rows can go to the UI thread after the statement is gone.
QList<MovieRow> selectRows(SqliteConnection &connection, const QString &sql, const QVariantList &arguments)
{
    SqliteStatement statement(connection, sql);
    statement.bindAll(arguments);
    const QStringList names = statement.columnNames();
    QList<MovieRow> rows;
    while (statement.step())
        rows.append(statement.row(names));
    return rows;
}

// A card row's label text opened and reduced to what cards read of it, here, off the UI
// thread; one that does not open or decode stays as it is, and the card rules read it as
// they read it in a whole row.
void reduceCardLabels(QList<MovieRow> &rows, const SecurityBridge &bridge)
{
    for (MovieRow &row : rows) {
        const auto labels = row.find(AvailableLabels);
        // A NULL column is absent from the row map, so a title without labels has nothing to open.
        if (labels == row.end())
            continue;
        if (const std::optional<QString> opened = TitleModel::openProtectedText(labels->toString(), bridge))
            *labels = cardLabelsText(*opened);
    }
}

// For statements whose result rows nobody needs. An UPDATE or DELETE that matches no row is no
// error in SQLite, so a caller does not learn that a code was unknown.
void execute(SqliteConnection &connection, const QString &sql, const QVariantList &arguments)
{
    SqliteStatement statement(connection, sql);
    statement.bindAll(arguments);
    statement.run();
}

std::optional<MovieRow> firstOf(const QList<MovieRow> &rows)
{
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

}

DatabaseService::DatabaseService(QString dataDir, PreferencesStore &preferences, const SecurityBridge &bridge,
                                 QObject *parent)
    : QObject(parent)
    , m_dataDir(std::move(dataDir))
    , m_preferences(preferences)
    , m_bridge(bridge)
{
}

// Defined here, where SqliteConnection is a complete type; the header only declares it, and the
// unique_ptr member needs the full type to delete it.
DatabaseService::~DatabaseService() = default;

// Built on the first call, without touching the database file: that waits until an operation
// awaits getDatabase.
DatabaseService &DatabaseService::instance()
{
    static DatabaseService service(AppPaths::dataDir(), PreferencesStore::instance(), SecurityBridge::instance());
    return service;
}

void DatabaseService::reportStatus(const QString &text, bool isError)
{
    Q_EMIT statusMessages(text, isError);
}

// ---- opening ----------------------------------------------------------------------------

void DatabaseService::openConnection()
{
    if (m_dataDir.isEmpty())
        throw DatabaseError("Unable to get application support directory");
    if (!QDir().mkpath(m_dataDir))
        throw DatabaseError(QStringLiteral("cannot create %1").arg(m_dataDir).toStdString());
    // Held in a local until the last line, so that a failure in any step between leaves
    // m_connection null and the next attempt starts from the beginning.
    auto connection = std::make_unique<SqliteConnection>(QDir(m_dataDir).filePath(QString::fromLatin1(FileName)));
    // A title row with its protected label columns is about 5 KB. The largest pages hold a
    // dozen whole rows and cut the write calls of a full catalogue sync (110 MB) to a
    // sixteenth: ingestion gains a third, while a small write (a progress save) still takes
    // about as long, its time being the file syncs. Takes effect when the file is created;
    // an existing file keeps its page size.
    connection->execute(QStringLiteral("PRAGMA page_size = 65536"));
    // Enough page cache to keep the search index in memory.
    connection->execute(QStringLiteral("PRAGMA cache_size = -16384"));
    // Asked before apply runs, so the answer describes the file as it was found. A file with a
    // version above CurrentVersion is opened without adding the read indexes.
    const bool newerSchema = connection->userVersion() > SchemaMigrations::CurrentVersion;
    SchemaMigrations::apply(*connection);
    if (!newerSchema)
        SchemaMigrations::addReadIndexes(*connection);
    m_connection = std::move(connection);
}

// Read without a lock, because openConnection sets the pointer on the same worker thread. Since it
// throws a DatabaseError, a job that runs without an open database fails like one with a broken
// query.
SqliteConnection &DatabaseService::connection()
{
    if (!m_connection)
        throw DatabaseError("the database is not open");
    return *m_connection;
}

QCoro::Task<> DatabaseService::getDatabase()
{
    if (m_isOpen)
        co_return;
    // A caller that arrives during an open waits for its outcome instead of posting a second
    // openConnection.
    if (m_openPending) {
        co_await qCoro(this, &DatabaseService::openSettled);
        // openSettled fires for both outcomes, so the flag has to tell them apart. Each waiter
        // gets the error that the opening caller got.
        if (!m_isOpen)
            std::rethrow_exception(m_openError);
        co_return;
    }
    // Set before the first suspension: a second caller can enter while the job runs, and would
    // otherwise open the file again.
    m_openPending = true;
    try {
        const auto job = [this] { openConnection(); };
        co_await m_worker.post(job);
    } catch (const std::exception &error) {
        qCWarning(lcDatabase) << "opening the database failed:" << error.what();
        // Both the flag and the error are set before the signal. Waiters rethrow m_openError when
        // they resume, and one that calls again must start a new attempt, not wait for a signal
        // that has already passed.
        m_openPending = false;
        m_openError = std::current_exception();
        Q_EMIT openSettled();
        Q_EMIT statusMessages(QStringLiteral("Database Service failed."), true);
        throw;
    }
    // Must be true before the signal, or the waiters would take the success for a failure.
    // loadFavouriteSet below also awaits getDatabase and returns from it at once because of this
    // flag.
    m_isOpen = true;
    m_openPending = false;
    Q_EMIT openSettled();
    // The flag makes this first load happen once. A QCoro task starts running when it is called,
    // so the load is already counted in m_favouriteLoadsRunning when this method goes on.
    if (!m_favouritesLoaded) {
        m_favouritesLoaded = true;
        loadFavouriteSet();  // not awaited; it swallows its own errors
    }
    Q_EMIT statusMessages(QStringLiteral("Database Service Ready."), false);
}

QCoro::Task<> DatabaseService::resetLocalData()
{
    m_rankingsCache.reset();
    // Outside the try block, so a failed open reaches the caller, while a failure to empty the
    // tables is only logged.
    co_await getDatabase();
    try {
        const auto job = [this] {
            SqliteConnection &db = connection();
            // The two deletes take effect together at the commit. The table definitions run after
            // it, so an error in them no longer brings the rows back.
            SqliteTransaction transaction(db);
            db.execute(QStringLiteral("DELETE FROM movies"));
            db.execute(QStringLiteral("DELETE FROM watch_progress"));
            transaction.commit();
            db.execute(QString::fromUtf8(SchemaMigrations::MoviesDefinition));
            db.execute(QString::fromUtf8(SchemaMigrations::WatchProgressDefinition));
        };
        co_await m_worker.post(job);
    } catch (const DatabaseError &error) {
        qCWarning(lcDatabase) << "emptying the local data failed:" << error.what();
    }
    // The hearts on the cards follow the emptied table, as the favourites screen does.
    co_await loadFavouriteSet();
    m_preferences.remove(PreferenceKeys::LastSyncTimestamp);
    // Without a stored time topRanked counts the rankings as never fetched and queries the table
    // again.
    m_preferences.remove(PreferenceKeys::LastRankingsFetchTime);
    Q_EMIT catalogueChanged();
}

// ---- ingestion ----------------------------------------------------------------------------

QCoro::Task<> DatabaseService::ingestTitles(TitleRecordList records)
{
    // An empty list neither opens the database nor tells the lists to reload.
    if (records.isEmpty())
        co_return;
    co_await getDatabase();
    const auto job = [this, records] { return TitleIngestion::ingest(connection(), records, m_bridge); };
    // A failure leaves the coroutine here, so catalogueChanged is emitted only for records that
    // were really stored.
    co_await m_worker.post(job);
    Q_EMIT catalogueChanged();
}

// ---- queries ------------------------------------------------------------------------------

QString DatabaseService::selectedColumns(Columns columns)
{
    return columns == Columns::Card ? CardColumns : QStringLiteral("*");
}

// The parameters are taken by value, as in the other coroutines here: a reference to a caller's
// temporary could dangle once the coroutine is suspended. `columns` must match the select list in
// `sql`, since it decides whether the label text is opened.
QCoro::Task<QList<MovieRow>> DatabaseService::queryRows(QString sql, QVariantList arguments, Columns columns)
{
    co_await getDatabase();
    const auto job = [this, sql, arguments, columns] {
        QList<MovieRow> rows = selectRows(connection(), sql, arguments);
        if (columns == Columns::Card)
            reduceCardLabels(rows, m_bridge);
        return rows;
    };
    co_return co_await m_worker.post(job);
}

// A column missing from the row reads as 0. With positive times and ids, the place (0, 0) would
// make the next page empty.
DatabaseService::NewestKey DatabaseService::NewestKey::of(const MovieRow &row)
{
    return {row.value(QStringLiteral("last_updated_ms")).toLongLong(), row.value(QStringLiteral("_id")).toLongLong()};
}

// Calls queryRows directly, so a query error reaches the caller here, unlike in pagedTitles.
QCoro::Task<QList<MovieRow>> DatabaseService::latestTitles(int limit, std::optional<NewestKey> after, QString type,
                                                           QString category, Columns columns)
{
    // The text starts with "1=1", so a further condition can be appended with AND even when
    // neither type nor category adds one.
    QString where = CatalogueFilters::filterConditions(type, category);
    QVariantList arguments;
    // SQLite compares the pair column by column. After the place (5000, 12), the rows (5000, 9)
    // and (4990, 40) qualify, while (5000, 15) and (5001, 2) do not.
    if (after) {
        // The same two columns, in the same direction, as the "newest" order.
        where += QStringLiteral(" AND (last_updated_ms, _id) < (?, ?)");
        arguments << after->lastUpdatedMs << after->id;
    }
    co_return co_await queryRows(QStringLiteral("SELECT %1 FROM movies WHERE %2 ORDER BY %3 LIMIT %4")
                                     .arg(selectedColumns(columns), where,
                                          CatalogueFilters::orderByForSortKey(QStringLiteral("newest")))
                                     .arg(limit),
                                 arguments, columns);
}

// Only DatabaseError becomes an empty list; other exceptions pass through. A failed open raised as
// a DatabaseError inside queryRows would be swallowed too, which is why the callers await
// getDatabase before they come here.
QCoro::Task<QList<MovieRow>> DatabaseService::listRows(QString sql, QVariantList arguments, Columns columns)
{
    try {
        co_return co_await queryRows(sql, arguments, columns);
    } catch (const DatabaseError &error) {
        qCWarning(lcDatabase) << "list query failed:" << error.what();
    }
    co_return {};
}

// `where` becomes part of the SQL text, so it must be fixed text with a ? for each value in
// `arguments`. Pages count from 0.
QCoro::Task<QList<MovieRow>> DatabaseService::pagedTitles(QString sortKey, int pageSize, int page, QString where,
                                                          QVariantList arguments, Columns columns)
{
    co_await getDatabase();
    // The texts go in with one arg call and the numbers after it, so the texts must hold no
    // %1-style markers of their own. The offset is computed in 64 bits: page 2 of 18 rows starts
    // at 36, but page 500000 of 5000 rows starts at 2,500,000,000, beyond an int.
    const QString sql = QStringLiteral("SELECT %1 FROM movies WHERE %2 ORDER BY %3 LIMIT %4 OFFSET %5")
                            .arg(selectedColumns(columns), where, CatalogueFilters::orderByForSortKey(sortKey))
                            .arg(pageSize)
                            .arg(qint64(pageSize) * page);
    co_return co_await listRows(sql, arguments, columns);
}

namespace {

// The SELECT of one search page. On `name_vi` the page's ids come from a scan of the narrow
// search index, then only those rows are read: the same page as the plain query gives, ties
// of the sort order falling in table order (_id ascending) as the sort of the full scan
// leaves them.
QString searchPageSql(const CatalogueFilters::SearchCondition &condition, const QString &field, const QString &sortKey,
                      int page)
{
    if (field.toLower() != QLatin1String("name_vi")) {
        return QStringLiteral("SELECT %1 FROM movies WHERE %2 ORDER BY %3 LIMIT %4 OFFSET %5")
            .arg(CardColumns, condition.where, CatalogueFilters::orderByForSortKey(sortKey))
            .arg(DatabaseService::SearchPageSize)
            .arg(qint64(DatabaseService::SearchPageSize) * page);
    }
    // The added _id makes the order complete, so equal sort values cannot fall differently on two
    // pages or in the two SELECTs below.
    const QString order = CatalogueFilters::orderByForSortKey(sortKey) + QStringLiteral(", _id ASC");
    // The inner SELECT picks the page's ids and the outer one sorts again, because IN keeps no
    // order. The offset belongs to the inner one alone: page 1 takes matches 19 to 36. The
    // condition appears once, so its single argument is enough.
    return QStringLiteral("SELECT %1 FROM movies WHERE _id IN (SELECT _id FROM movies WHERE %2 ORDER BY %3 "
                          "LIMIT %4 OFFSET %5) ORDER BY %3")
        .arg(CardColumns, condition.where, order)
        .arg(DatabaseService::SearchPageSize)
        .arg(qint64(DatabaseService::SearchPageSize) * page);
}

// Uses the same condition as searchPageSql, so the total agrees with the pages.
QString searchCountSql(const CatalogueFilters::SearchCondition &condition)
{
    return QStringLiteral("SELECT COUNT(*) FROM movies WHERE ") + condition.where;
}

// A COUNT(*) row holds a single column, so its first value is the count whatever name SQLite gives
// that column.
qint64 countOf(const QList<MovieRow> &rows)
{
    return rows.isEmpty() || rows.first().isEmpty() ? 0 : rows.first().first().toLongLong();
}

}

QCoro::Task<QList<MovieRow>> DatabaseService::searchTitles(QString query, QString field, QString sortKey, int page)
{
    const auto condition = CatalogueFilters::searchCondition(query, field);
    // Nothing to search for: the answer is empty without opening the database.
    if (!condition)
        co_return {};
    co_await getDatabase();
    const QString sql = searchPageSql(*condition, field, sortKey, page);
    const QVariantList arguments{condition->argument};
    co_return co_await listRows(sql, arguments, Columns::Card);
}

QCoro::Task<qint64> DatabaseService::countSearchMatches(QString query, QString field)
{
    const auto condition = CatalogueFilters::searchCondition(query, field);
    if (!condition)
        co_return 0;
    co_await getDatabase();
    try {
        const QString sql = searchCountSql(*condition);
        const QVariantList arguments{condition->argument};
        // The default Columns::All only means that there are no card labels to open; the select
        // list is the one in `sql`.
        const QList<MovieRow> rows = co_await queryRows(sql, arguments);
        co_return countOf(rows);
    } catch (const DatabaseError &error) {
        qCWarning(lcDatabase) << "count query failed:" << error.what();
    }
    co_return 0;
}

QCoro::Task<DatabaseService::SearchFirstPage> DatabaseService::searchFirstPage(QString query, QString field,
                                                                               QString sortKey)
{
    const auto condition = CatalogueFilters::searchCondition(query, field);
    if (!condition)
        co_return {};
    co_await getDatabase();
    // Both queries run in one job, so no other job can change the table between the count and the
    // page. The condition is copied out of its optional into the job.
    const auto job = [this, condition = *condition, field, sortKey] {
        const QVariantList arguments{condition.argument};
        SearchFirstPage answer;
        try {
            answer.total = countOf(selectRows(connection(), searchCountSql(condition), arguments));
        } catch (const DatabaseError &error) {
            qCWarning(lcDatabase) << "count query failed:" << error.what();
            return answer;
        }
        // No title matched, so the page query is spared.
        if (answer.total == 0)
            return answer;
        // Has its own try block: when the page cannot be read, the total counted above is still
        // returned.
        try {
            answer.rows = selectRows(connection(), searchPageSql(condition, field, sortKey, 0), arguments);
            reduceCardLabels(answer.rows, m_bridge);
        } catch (const DatabaseError &error) {
            qCWarning(lcDatabase) << "list query failed:" << error.what();
        }
        return answer;
    };
    co_return co_await m_worker.post(job);
}

// The page size acts as a cap: favourites past the 5000th are not returned.
QCoro::Task<QList<MovieRow>> DatabaseService::favouriteTitles()
{
    const QVariantList arguments{1};
    co_return co_await pagedTitles(QStringLiteral("updated_at"), FavouritesPageSize, 0, QStringLiteral("is_favorite = ?"),
                                   arguments, Columns::Card);
}

QCoro::Task<QList<MovieRow>> DatabaseService::queryRanking()
{
    QList<MovieRow> rows = co_await queryRows(
        QStringLiteral("SELECT * FROM movies WHERE view_count > 0 ORDER BY view_count DESC, last_updated_ms DESC LIMIT %1")
            .arg(RankingsSize),
        {});
    // When no title has been viewed yet, the newest ten stand in for a ranking. An error in this
    // second query gives an empty list, which topRanked does not accept as a cached answer.
    if (rows.isEmpty())
        rows = co_await pagedTitles(QStringLiteral("newest"), RankingsSize, 0);
    // Reached only when the ranking query succeeded, so a failure leaves the older copy for
    // topRanked to fall back on.
    m_rankingsCache = rows;
    m_preferences.setInt(PreferenceKeys::LastRankingsFetchTime, Clock::nowMs());
    co_return rows;
}

QCoro::Task<QList<MovieRow>> DatabaseService::topRanked()
{
    std::optional<qint64> fetchedAt;
    try {
        fetchedAt = m_preferences.getInt(PreferenceKeys::LastRankingsFetchTime);
    } catch (const PreferencesError &) {
        // a value of another type counts as never fetched
    }
    const qint64 now = Clock::nowMs();
    // Whole-day division: after 23 hours it gives 0 and the copy is used, after 24 hours it gives
    // 1 and the table is read. The time is kept in the preferences but the rows only in memory, so
    // a new process queries even when the time is recent.
    if (fetchedAt && (now - *fetchedAt) / DayMs < 1 && m_rankingsCache && !m_rankingsCache->isEmpty()) {
        // A copy: this QCoro moves the value given to co_return, which would empty the cache.
        const QList<MovieRow> cached = *m_rankingsCache;
        co_return cached;
    }
    try {
        co_return co_await queryRanking();
    } catch (const std::exception &error) {
        qCWarning(lcDatabase) << "rankings query failed:" << error.what();
    }
    // After a failure, rankings older than a day are still preferred to none; the list is empty
    // only when nothing was cached.
    co_return m_rankingsCache.value_or(QList<MovieRow>());
}

QCoro::Task<QList<MovieRow>> DatabaseService::titlesByLinkedKey(QString linkedKey)
{
    // An empty key or "n/a" in any case means no link. Without this check, all titles that store
    // such a value would count as linked to each other.
    if (linkedKey.isEmpty() || linkedKey.toLower() == QLatin1String("n/a"))
        co_return {};
    const QVariantList arguments{linkedKey};
    co_return co_await queryRows(QStringLiteral("SELECT * FROM movies WHERE linked = ?"), arguments);
}

QCoro::Task<QList<MovieRow>> DatabaseService::relatedTitles(QString linkedKey, QString currentCode)
{
    QList<MovieRow> rows = co_await titlesByLinkedKey(linkedKey);
    // The current title carries the same key, so the query returns it as well.
    rows.removeIf([&currentCode](const MovieRow &row) { return row.value(QStringLiteral("code")).toString() == currentCode; });
    co_return rows;
}

QCoro::Task<std::optional<MovieRow>> DatabaseService::titleByCode(QString code)
{
    const QVariantList arguments{code};
    co_return firstOf(co_await queryRows(QStringLiteral("SELECT * FROM movies WHERE code = ? LIMIT 1"), arguments));
}

QCoro::Task<QVariant> DatabaseService::descriptionOf(QString code)
{
    const QVariantList arguments{code};
    const QList<MovieRow> rows =
        co_await queryRows(QStringLiteral("SELECT description FROM movies WHERE code = ? LIMIT 1"), arguments);
    // A NULL description is absent from the row map, so value() gives the same null QVariant as an
    // unknown code.
    co_return rows.isEmpty() ? QVariant() : rows.first().value(QStringLiteral("description"));
}

QCoro::Task<> DatabaseService::incrementViewCount(QString code)
{
    if (code.isEmpty())
        co_return;
    // Opening is inside the try block here, so even a failed open is only logged and never
    // disturbs the caller.
    try {
        co_await getDatabase();
        const auto job = [this, code] {
            // In SQL, NULL + 1 stays NULL, so without COALESCE a title with no count would never
            // get one. NULL becomes 1, and 4 becomes 5.
            execute(connection(), QStringLiteral("UPDATE movies SET view_count = COALESCE(view_count, 0) + 1 WHERE code = ?"),
                    {code});
        };
        co_await m_worker.post(job);
    } catch (const std::exception &error) {
        qCWarning(lcDatabase) << "view count update failed:" << error.what();
    }
}

// ---- watch progress -----------------------------------------------------------------------

QCoro::Task<> DatabaseService::saveProgress(QString episodeLabel, qint64 positionSeconds, QString code,
                                            std::optional<QString> versionId)
{
    co_await getDatabase();
    // Taken before the job is queued, so it marks the moment of the save, not of the write. The
    // fields have a fixed width from year to milliseconds, so sorting the text sorts by time:
    // "T09:05" comes before "T10:00". latestProgress relies on this.
    const QString updatedAt = Clock::now().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    const auto job = [this, episodeLabel, positionSeconds, code, versionId, updatedAt] {
        // A save without a version is stored under "default", and progressOf finds it only when
        // asked for that same text.
        WatchProgressStore::save(connection(), {code, versionId.value_or(QStringLiteral("default")), episodeLabel,
                                                positionSeconds, updatedAt});
    };
    co_await m_worker.post(job);
    Q_EMIT catalogueChanged();
}

// Looks across all versions of the title and takes the one saved last, while progressOf reads
// exactly one version.
QCoro::Task<std::optional<ProgressRow>> DatabaseService::latestProgress(QString code)
{
    if (code.isEmpty())
        co_return std::nullopt;
    const QVariantList arguments{code};
    co_return firstOf(co_await queryRows(
        QStringLiteral("SELECT * FROM watch_progress WHERE movie_code = ? ORDER BY updated_at DESC LIMIT 1"), arguments));
}

QCoro::Task<std::optional<ProgressRow>> DatabaseService::progressOf(QString code, QString versionId)
{
    const QVariantList arguments{code, versionId};
    co_return firstOf(co_await queryRows(
        QStringLiteral("SELECT * FROM watch_progress WHERE movie_code = ? AND version_id = ? LIMIT 1"), arguments));
}

// Any failure, a failed open included, gives an empty history.
QCoro::Task<QList<MovieRow>> DatabaseService::historyList(int limit)
{
    try {
        co_await getDatabase();
        const auto job = [this, limit] { return WatchProgressStore::history(connection(), limit); };
        co_return co_await m_worker.post(job);
    } catch (const std::exception &error) {
        qCWarning(lcDatabase) << "history query failed:" << error.what();
    }
    co_return {};
}

QCoro::Task<> DatabaseService::mergeProgressRows(QList<ProgressRow> rows)
{
    if (rows.isEmpty())
        co_return;
    co_await getDatabase();
    const auto job = [this, rows] {
        // The commit is reached only when merge returned without throwing.
        SqliteTransaction transaction(connection());
        WatchProgressStore::merge(connection(), rows);
        transaction.commit();
    };
    co_await m_worker.post(job);
    Q_EMIT catalogueChanged();
}

// The condition names no version, so the progress of every version of the title goes.
QCoro::Task<> DatabaseService::deleteProgress(QString code)
{
    co_await getDatabase();
    const auto job = [this, code] { execute(connection(), QStringLiteral("DELETE FROM watch_progress WHERE movie_code = ?"), {code}); };
    co_await m_worker.post(job);
}

// ---- favourites ---------------------------------------------------------------------------

bool DatabaseService::isFavourite(const QString &code) const
{
    // Answers from memory without waiting, so it gives false for a favourite until the first load
    // has finished; loadedFavouriteCodes is the one that waits.
    return m_favourites.contains(code.trimmed());
}

QCoro::Task<> DatabaseService::setFavourite(QString code, bool isFavorite)
{
    const QString trimmed = code.trimmed();
    try {
        co_await getDatabase();
        const auto job = [this, trimmed, isFavorite] {
            execute(connection(), QStringLiteral("UPDATE movies SET is_favorite = ? WHERE code = ?"),
                    {isFavorite ? 1 : 0, trimmed});
        };
        co_await m_worker.post(job);
    } catch (const std::exception &error) {
        qCWarning(lcDatabase) << "favourite update failed:" << error.what();
        // The cause goes to the log and the caller gets one fixed text, whatever failed.
        throw DatabaseError(FavouriteUpdateFailed.toStdString());
    }
    // The set changes only after the table did, so a failed update leaves the hearts as they were.
    // It also changes before the signal, so a listener that calls isFavourite sees the new value.
    if (isFavorite)
        m_favourites.insert(trimmed);
    else
        m_favourites.remove(trimmed);
    Q_EMIT catalogueChanged();
}

QCoro::Task<> DatabaseService::toggleFavourite(QString code, bool currentValue, QString userId)
{
    // Checked before anything is written, so nobody can change a favourite while signed out
    // through this method.
    if (userId.isEmpty())
        throw DatabaseError(SignInRequired.toStdString());
    // The new value comes from what the caller shows, not from the set: two calls with the same
    // currentValue both write the same result.
    const bool newValue = !currentValue;
    // Throws when the update fails, so the backend is not told of a change that was not stored.
    co_await setFavourite(code, newValue);
    if (m_sendFavouriteNotice)
        m_sendFavouriteNotice(code, newValue);
}

QCoro::Task<QSet<QString>> DatabaseService::loadedFavouriteCodes()
{
    // The first successful open starts the first load, so opening has to come before the counter
    // is checked.
    co_await getDatabase();
    // A loop, since loads can overlap: with two running, the first signal leaves the counter at 1
    // and the wait goes on until it is 0.
    while (m_favouriteLoadsRunning > 0)
        co_await qCoro(this, &DatabaseService::favouriteLoadSettled);
    co_return m_favourites;
}

QCoro::Task<> DatabaseService::loadFavouriteSet()
{
    // Counted before the first suspension, so loadedFavouriteCodes sees this load even while it
    // still waits for the database.
    ++m_favouriteLoadsRunning;
    try {
        co_await getDatabase();
        const auto job = [this] {
            SqliteStatement statement(connection(), QStringLiteral("SELECT code FROM movies WHERE is_favorite = ?"));
            // The first 1 is the parameter's position, which SQLite counts from 1, and the second
            // is the value; columns, as in textAt(0), count from 0.
            statement.bindInteger(1, 1);
            QSet<QString> found;
            while (statement.step()) {
                const QString code = statement.textAt(0);
                if (!code.isEmpty())
                    found.insert(code);
            }
            return found;
        };
        const QSet<QString> codes = co_await m_worker.post(job);
        // Replaces the whole set, so codes no longer marked disappear. A failed load does not get
        // here and keeps the previous set.
        m_favourites = codes;
    } catch (const std::exception &error) {
        qCWarning(lcDatabase) << "loading the favourite set failed:" << error.what();
    }
    // Runs after success and failure alike, and before the signal: a load left in the count would
    // keep loadedFavouriteCodes waiting forever.
    --m_favouriteLoadsRunning;
    Q_EMIT favouriteLoadSettled();
}

// Only adds favourites: titles marked locally but missing from `codes` stay marked.
QCoro::Task<> DatabaseService::mergeFavourites(QStringList codes)
{
    if (codes.isEmpty())
        co_return;
    try {
        co_await getDatabase();
        const auto job = [this, codes] {
            SqliteConnection &db = connection();
            SqliteTransaction transaction(db);
            QVariantList arguments(codes.cbegin(), codes.cend());
            // Each code gets its own placeholder, so three codes need three arguments, and the
            // codes themselves never enter the SQL text.
            execute(db, QStringLiteral("UPDATE movies SET is_favorite = 1 WHERE code IN (%1)").arg(SqliteStatement::placeholders(codes.size())),
                    arguments);
            transaction.commit();
        };
        co_await m_worker.post(job);
        // Read back from the table instead of adding `codes` directly, so a code without a row in
        // movies does not enter the set. Awaited before the signal, so the lists redraw with the
        // merged set.
        co_await loadFavouriteSet();
        Q_EMIT catalogueChanged();
    } catch (const std::exception &error) {
        qCWarning(lcDatabase) << "favourites merge failed:" << error.what();
    }
}
