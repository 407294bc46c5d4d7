#pragma once

#include "data/DataRows.h"
#include "data/DatabaseWorker.h"
#include "data/TitleRecordList.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class PreferencesStore;
class SecurityBridge;
class SqliteConnection;

// Tells the backend about one favourite change (code, new value). Called without waiting;
// its failures are the sender's own business.
using FavouriteNoticeSender = std::function<void(const QString &code, bool isFavorite)>;

// The process-wide owner of "QuilloraDatabase.db": the local copy of the catalogue and the
// watch progress. Its one SQLite connection lives on a worker thread; every operation is a
// job there, awaited from the UI thread, so database work never blocks the UI and
// transactions serialise as on one connection. State other than the connection (favourite
// set, rankings cache, pending open) is touched only on the UI thread.
class DatabaseService : public QObject
{
    Q_OBJECT

public:
    static constexpr auto FileName = "QuilloraDatabase.db";
    static constexpr int SearchPageSize = 18;
    static constexpr int RankingsSize = 10;
    static constexpr int FavouritesPageSize = 5000;

    // dataDir: the per-user application data folder (empty when the platform has none).
    DatabaseService(QString dataDir, PreferencesStore &preferences, const SecurityBridge &bridge,
                    QObject *parent = nullptr);
    ~DatabaseService() override;

    static DatabaseService &instance();
    // Resumes the callers still waiting for an answer, for at most `limit` (see
    // DatabaseWorker::finishPending); at the end of the process.
    bool finishPending(std::chrono::milliseconds limit) { return m_worker.finishPending(limit); }

    // Opens the database once (concurrent callers share the pending open); a failed open
    // is retried by the next call. Every operation below calls it first.
    QCoro::Task<> getDatabase();
    // Sends a sync text (or error) to the status stream's listeners.
    void reportStatus(const QString &text, bool isError = false);
    QCoro::Task<> resetLocalData();

    // Catalogue ingestion: one transaction for the whole list; a malformed record or a
    // database error rolls everything back and is raised. The records are read on the
    // database thread, in the order they list their members.
    QCoro::Task<> ingestTitles(TitleRecordList records);

    // Which columns a catalogue query reads. A card row holds only what a title card, its
    // hover preview and the folding into collections show, with the protected label text
    // already opened: long lists keep a few hundred bytes a title, and no card decrypts on
    // the UI thread. The preview reads the description by code when it opens (descriptionOf),
    // the title screen the whole row.
    enum class Columns { All, Card };
    // The select list of `columns`.
    static QString selectedColumns(Columns columns);

    // A place in the newest-first order: a row's change time and storage id (`_id`).
    struct NewestKey
    {
        NewestKey(qint64 lastUpdatedMs, qint64 id) : lastUpdatedMs(lastUpdatedMs), id(id) {}
        // The place of a row that holds both columns (card rows do).
        static NewestKey of(const MovieRow &row);

        qint64 lastUpdatedMs;
        qint64 id;
    };

    // Catalogue queries.
    // Newest change first; titles changed at the same time go later-stored first, as in the
    // "newest" sort key. With `after`, only the titles past that place: a further page starts
    // after the last row already shown, so titles stored or changed since then (which land
    // above it) never push a shown title into it again.
    QCoro::Task<QList<MovieRow>> latestTitles(int limit, std::optional<NewestKey> after = {}, QString type = {},
                                              QString category = {}, Columns columns = Columns::All);
    QCoro::Task<QList<MovieRow>> pagedTitles(QString sortKey, int pageSize, int page = 0,
                                             QString where = QStringLiteral("1=1"), QVariantList arguments = {},
                                             Columns columns = Columns::All);
    // Card rows.
    QCoro::Task<QList<MovieRow>> searchTitles(QString query, QString field, QString sortKey, int page);
    QCoro::Task<qint64> countSearchMatches(QString query, QString field);
    struct SearchFirstPage
    {
        qint64 total = 0;
        QList<MovieRow> rows;  // card rows
    };
    // countSearchMatches and searchTitles' first page in one job, so a screen gets both
    // with one answer; a query that fails counts 0 titles.
    QCoro::Task<SearchFirstPage> searchFirstPage(QString query, QString field, QString sortKey);
    // Card rows.
    QCoro::Task<QList<MovieRow>> favouriteTitles();
    QCoro::Task<QList<MovieRow>> topRanked();
    QCoro::Task<QList<MovieRow>> titlesByLinkedKey(QString linkedKey);
    QCoro::Task<QList<MovieRow>> relatedTitles(QString linkedKey, QString currentCode);
    QCoro::Task<std::optional<MovieRow>> titleByCode(QString code);
    // The stored `description` of a title: null when the title or its description is missing.
    QCoro::Task<QVariant> descriptionOf(QString code);
    QCoro::Task<> incrementViewCount(QString code);

    // Watch progress.
    QCoro::Task<> saveProgress(QString episodeLabel, qint64 positionSeconds, QString code,
                               std::optional<QString> versionId = std::nullopt);
    QCoro::Task<std::optional<ProgressRow>> latestProgress(QString code);
    QCoro::Task<std::optional<ProgressRow>> progressOf(QString code, QString versionId);
    QCoro::Task<QList<MovieRow>> historyList(int limit);
    // The cloud history merged in one transaction (see WatchProgressStore::merge).
    QCoro::Task<> mergeProgressRows(QList<ProgressRow> rows);
    QCoro::Task<> deleteProgress(QString code);

    // Favourites.
    bool isFavourite(const QString &code) const;
    QSet<QString> favouriteCodes() const { return m_favourites; }
    // The favourite set once the database is open and no load of it is running: what a
    // comparison made right after start-up must see.
    QCoro::Task<QSet<QString>> loadedFavouriteCodes();
    QCoro::Task<> setFavourite(QString code, bool isFavorite);
    // userId: the signed-in user, empty when nobody is signed in.
    QCoro::Task<> toggleFavourite(QString code, bool currentValue, QString userId);
    QCoro::Task<> loadFavouriteSet();
    QCoro::Task<> mergeFavourites(QStringList codes);
    void setFavouriteNoticeSender(FavouriteNoticeSender sender) { m_sendFavouriteNotice = std::move(sender); }

Q_SIGNALS:
    // The status stream: sync progress texts, and errors (isError) such as a failed open.
    void statusMessages(const QString &text, bool isError);
    // Emitted after every write that changes what a list shows.
    void catalogueChanged();
    // The pending open ended, successfully or not. Emitted by this class only; they carry
    // no QPrivateSignal tag, since awaiting a tagged signal binds a reference to the null
    // tag a queued call passes (undefined behaviour that UBSan reports).
    void openSettled();
    void favouriteLoadSettled();

private:
    void openConnection();  // worker thread
    SqliteConnection &connection();  // worker thread, after a successful open
    // `sql` selects the columns `columns` names (see selectedColumns).
    QCoro::Task<QList<MovieRow>> queryRows(QString sql, QVariantList arguments, Columns columns = Columns::All);
    // queryRows for the list screens: a query error gives an empty list.
    QCoro::Task<QList<MovieRow>> listRows(QString sql, QVariantList arguments, Columns columns);
    QCoro::Task<QList<MovieRow>> queryRanking();

    QString m_dataDir;
    PreferencesStore &m_preferences;
    const SecurityBridge &m_bridge;
    FavouriteNoticeSender m_sendFavouriteNotice;

    std::unique_ptr<SqliteConnection> m_connection;

    bool m_isOpen = false;
    bool m_openPending = false;
    std::exception_ptr m_openError;
    bool m_favouritesLoaded = false;
    int m_favouriteLoadsRunning = 0;
    QSet<QString> m_favourites;
    std::optional<QList<MovieRow>> m_rankingsCache;

    // Last, so destroyed first: it finishes its jobs and resumes their callers while the
    // connection and the members above are still there.
    DatabaseWorker m_worker;
};
