/*
 * Checks how the service opens, upgrades, resets and closes its database file. Most tests first
 * write a file in a chosen state through a direct connection, close that connection, let the
 * service open the file and then read the schema and rows back past the service. The version stamp
 * in user_version decides which upgrade steps run, and the current stamp is 26. Other tests follow
 * the status signals, callers that share one open, and callers still waiting when the service is
 * destroyed.
 */
#include "DataTestSupport.h"

#include "data/SchemaMigrations.h"
#include "platform/PreferenceKeys.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

namespace {

// Listed in the order a new file creates them, which newFileGetsBothTablesAndVersion compares
// directly. Tests of upgraded files sort both lists first, because a column added later goes to
// the end of its table. A new column in the schema has to be added here as well.
const QStringList AllMovieColumns = {
    "_id", "code", "name_vi", "name_vi_no_accent", "name_en", "group_name", "thumbnail_1", "thumbnail_2",
    "cover_art", "linked", "year", "genres", "format", "f_audio", "f_video", "total_seasons", "current_season",
    "season", "status", "episode_count", "description", "is_favorite", "available_episodes", "view_count",
    "episode_labels", "arlet", "last_updated_ms", "versions_json", "episode_maps_json", "available_labels",
    "tester_labels", "episode_groups_json"};

QStringList columnsOf(const QString &path, const QString &table)
{
    QStringList names;
    for (const QVariantMap &row : rowsOf(path, QStringLiteral("PRAGMA table_info(%1)").arg(table)))
        names << row.value("name").toString();
    return names;
}

QStringList primaryKeyOf(const QString &path, const QString &table)
{
    QMap<qint64, QString> keyColumns;
    for (const QVariantMap &row : rowsOf(path, QStringLiteral("PRAGMA table_info(%1)").arg(table))) {
        if (row.value("pk").toLongLong() > 0)
            keyColumns.insert(row.value("pk").toLongLong(), row.value("name").toString());
    }
    return keyColumns.values();
}

// A file as an older client left it at `version`: the columns of later upgrade steps are
// missing (but for `kept`) and progress is keyed by title alone.
void writeOldSchema(const QString &path, int version, const QStringList &kept = {})
{
    // Starts from the current columns and takes away what came later. Version 21, for example,
    // keeps season, versions_json and episode_maps_json but lacks available_labels, tester_labels
    // and episode_groups_json.
    QStringList movieColumns = AllMovieColumns;
    if (version < 20)
        movieColumns.removeAll("season");
    if (version < 21)
        movieColumns.removeAll("versions_json"), movieColumns.removeAll("episode_maps_json");
    if (version < 22)
        movieColumns.removeAll("available_labels"), movieColumns.removeAll("tester_labels");
    if (version < 24)
        movieColumns.removeAll("episode_groups_json");
    // Puts single columns back to imitate a step that stopped halfway. They land at the end of the
    // table, where ALTER TABLE would have put them.
    for (const QString &column : kept) {
        if (!movieColumns.contains(column))
            movieColumns << column;
    }
    QStringList definitions;
    for (const QString &column : movieColumns) {
        if (column == "_id")
            definitions << "_id INTEGER PRIMARY KEY AUTOINCREMENT";
        else if (column == "code")
            definitions << "code TEXT UNIQUE NOT NULL";
        else
            definitions << column + " TEXT";
    }
    // Until version 25 the title alone is the key, so a title has one progress row whatever its
    // version_id. Version 25 has the version_id column but not yet as part of the key.
    QStringList progressColumns{"movie_code TEXT PRIMARY KEY", "episode_label TEXT", "last_position INTEGER",
                                "updated_at TEXT"};
    if (version >= 23)
        progressColumns << "watched_episodes TEXT";
    if (version >= 25)
        progressColumns << "version_id TEXT";

    // SQLite creates a missing file but not a missing folder, and the service has not made its
    // data folder at this point.
    QDir().mkpath(QFileInfo(path).path());
    SqliteConnection db(path);
    db.execute(QStringLiteral("CREATE TABLE movies (%1)").arg(definitions.join(", ")));
    db.execute(QStringLiteral("CREATE TABLE watch_progress (%1)").arg(progressColumns.join(", ")));
    // One title and one progress row serve as markers: tests look for them afterwards to see
    // whether a table was kept or rebuilt.
    db.execute("INSERT INTO movies (code, name_vi) VALUES ('old-1', 'Cũ')");
    db.execute("INSERT INTO watch_progress (movie_code, episode_label, last_position, updated_at) "
               "VALUES ('old-1', 'Tập 2', 30, '2024-01-01T10:00:00.000')");
    db.execute(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

}

class DatabaseServiceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void newFileGetsBothTablesAndVersion()
    {
        TestDatabase db;
        // The spy has to be connected before the open, since the ready message is sent during it.
        QSignalSpy status(&db.service, &DatabaseService::statusMessages);
        db.open();
        QCOMPARE(columnsOf(db.databasePath(), "movies"), AllMovieColumns);
        QCOMPARE(columnsOf(db.databasePath(), "watch_progress"),
                 QStringList({"movie_code", "version_id", "episode_label", "last_position", "updated_at", "watched_episodes"}));
        // Progress is keyed by title and version_id together, so two versions of one title can
        // each have a position.
        QCOMPARE(primaryKeyOf(db.databasePath(), "watch_progress"), QStringList({"movie_code", "version_id"}));
        QCOMPARE(scalarOf(db.databasePath(), "PRAGMA user_version").toLongLong(), 26);
        QCOMPARE(status.count(), 1);
        QCOMPARE(status.first(), QVariantList({"Database Service Ready.", false}));
    }

    void olderVersionsUpgradeAndLoseProgress_data()
    {
        QTest::addColumn<int>("version");
        for (int version = 20; version <= 25; ++version)
            QTest::addRow("version %d", version) << version;
    }

    void olderVersionsUpgradeAndLoseProgress()
    {
        QFETCH(int, version);
        TestDatabase db;
        writeOldSchema(db.databasePath(), version);
        db.open();
        // Every starting version must end with the same set of columns, whichever steps it went
        // through.
        QStringList columns = columnsOf(db.databasePath(), "movies");
        columns.sort();
        QStringList expected = AllMovieColumns;
        expected.sort();
        QCOMPARE(columns, expected);
        // The old table was keyed by title alone. The upgrade ends with an empty table under the
        // new key, so the old progress row is gone while the title itself survives.
        QCOMPARE(primaryKeyOf(db.databasePath(), "watch_progress"), QStringList({"movie_code", "version_id"}));
        QCOMPARE(scalarOf(db.databasePath(), "SELECT COUNT(*) FROM watch_progress").toLongLong(), 0);
        QCOMPARE(scalarOf(db.databasePath(), "SELECT name_vi FROM movies WHERE code = 'old-1'").toString(), "Cũ");
        QCOMPARE(scalarOf(db.databasePath(), "PRAGMA user_version").toLongLong(), 26);
        // The upgraded file takes the current writes.
        db.ingest({QJsonObject{{"code", "new-1"}, {"season", "2"}, {"episode_groups", QJsonArray()}}});
        QCOMPARE(scalarOf(db.databasePath(), "SELECT season FROM movies WHERE code = 'new-1'").toString(), "2");
        // Saving at "Tập 1" also fills watched_episodes, a column that files below version 23 did
        // not have, with the episode number taken from the label.
        QCoro::waitFor(db.service.saveProgress("Tập 1", 5, "old-1", "vs"));
        QCOMPARE(scalarOf(db.databasePath(), "SELECT watched_episodes FROM watch_progress").toString(), "[1]");
    }

    void newerVersionIsLeftUntouchedAndStamped()
    {
        TestDatabase db;
        // The schema is that of version 25, for which an upgrade would rebuild the progress table.
        // If that table keeps its row and its old key, no upgrade step ran.
        writeOldSchema(db.databasePath(), 25);
        {
            SqliteConnection file(db.databasePath());
            file.execute("ALTER TABLE movies ADD COLUMN future_column TEXT");
            file.execute("PRAGMA user_version = 27");
        }
        const QStringList movieColumns = columnsOf(db.databasePath(), "movies");
        db.open();
        QCOMPARE(columnsOf(db.databasePath(), "movies"), movieColumns);
        QCOMPARE(scalarOf(db.databasePath(), "SELECT COUNT(*) FROM watch_progress").toLongLong(), 1);
        QCOMPARE(primaryKeyOf(db.databasePath(), "watch_progress"), QStringList({"movie_code"}));
        // The stamp is lowered from 27 to 26 even though the schema was left alone, so the next
        // open will take the file for a current one.
        QCOMPARE(scalarOf(db.databasePath(), "PRAGMA user_version").toLongLong(), 26);
    }

    void versionsBelowOneAreNotUpgraded_data()
    {
        QTest::addColumn<int>("version");
        QTest::addRow("-1") << -1;
        QTest::addRow("-30") << -30;
    }

    // The file again has the version 25 schema with an impossible stamp put over it. A plain
    // "older than 26" test would upgrade it and lose the progress row; here the row and the old
    // key stay and just the stamp changes.
    void versionsBelowOneAreNotUpgraded()
    {
        QFETCH(int, version);
        TestDatabase db;
        writeOldSchema(db.databasePath(), 25);
        {
            SqliteConnection file(db.databasePath());
            file.execute(QStringLiteral("PRAGMA user_version = %1").arg(version));
        }
        db.open();
        QCOMPARE(scalarOf(db.databasePath(), "SELECT COUNT(*) FROM watch_progress").toLongLong(), 1);
        QCOMPARE(primaryKeyOf(db.databasePath(), "watch_progress"), QStringList({"movie_code"}));
        QCOMPARE(scalarOf(db.databasePath(), "PRAGMA user_version").toLongLong(), 26);
    }

    // Files an older client left with half of a two-column upgrade step: at their old
    // version, or already stamped current.
    void halfUpgradedFilesGainTheMissingColumns_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<QStringList>("kept");
        QTest::addColumn<bool>("stampedCurrent");
        // The version 20 step adds versions_json and episode_maps_json. With the first already
        // there, adding both blindly would fail on a duplicate column, so each column has to be
        // checked separately.
        QTest::addRow("20 with versions_json") << 20 << QStringList{"versions_json"} << false;
        QTest::addRow("21 with available_labels") << 21 << QStringList{"available_labels"} << false;
        // The first number in the row name is the stamp, the value after it the schema really
        // written. This file has the columns of version 20 plus versions_json but claims to be
        // current, so the version alone would find nothing to do.
        QTest::addRow("26 without episode_maps_json") << 20 << QStringList{"versions_json"} << true;
        // Of all the current columns just tester_labels is missing here, since episode_groups_json
        // is put back too.
        QTest::addRow("26 without tester_labels")
            << 21 << QStringList{"available_labels", "episode_groups_json"} << true;
    }

    void halfUpgradedFilesGainTheMissingColumns()
    {
        QFETCH(int, version);
        QFETCH(QStringList, kept);
        QFETCH(bool, stampedCurrent);
        TestDatabase db;
        writeOldSchema(db.databasePath(), version, kept);
        // Overwrites the stamp after the tables are written. The service then has to find the gaps
        // by looking at the columns.
        if (stampedCurrent) {
            SqliteConnection file(db.databasePath());
            file.execute("PRAGMA user_version = 26");
        }
        db.open();
        QStringList columns = columnsOf(db.databasePath(), "movies");
        columns.sort();
        QStringList expected = AllMovieColumns;
        expected.sort();
        QCOMPARE(columns, expected);
        QCOMPARE(scalarOf(db.databasePath(), "PRAGMA user_version").toLongLong(), 26);
        // A write that names the season column proves that the repaired table can be used, not
        // merely that its column list looks right.
        db.ingest({QJsonObject{{"code", "new-1"}, {"season", "2"}}});
        QCOMPARE(scalarOf(db.databasePath(), "SELECT season FROM movies WHERE code = 'new-1'").toString(), "2");
    }

    void readIndexesReachExistingFiles()
    {
        // A file at the current version written before the indexes existed gains them on
        // open, keeping its rows; a newer schema is left without them.
        for (const int version : {26, 27}) {
            TestDatabase db;
            QDir().mkpath(db.dataDir());
            {
                SqliteConnection file(db.databasePath());
                // The tables come from the service's own definitions, so the schema is complete
                // and the two indexes are the one thing missing.
                file.execute(SchemaMigrations::MoviesDefinition);
                file.execute(SchemaMigrations::WatchProgressDefinition);
                file.execute("INSERT INTO movies (code, name_vi, last_updated_ms) VALUES ('kept', 'Giữ', 5)");
                file.execute(QString("PRAGMA user_version = %1").arg(version));
            }
            db.open();
            const QString indexes = "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name IN "
                                    "('movies_name_search', 'movies_newest')";
            // Both indexes are expected at 26 and neither at 27. The query below must give the
            // same row in both cases: the indexes affect speed, not results.
            QCOMPARE(scalarOf(db.databasePath(), indexes).toInt(), version == 26 ? 2 : 0);
            QCOMPARE(codesOf(QCoro::waitFor(db.service.latestTitles(5))), QStringList{"kept"});
        }
    }

    void fileWithoutSearchableTableStillOpens()
    {
        // The search index cannot be built here; the progress store must stay usable.
        TestDatabase db;
        QDir().mkpath(db.dataDir());
        {
            // The file claims the current version but has no movies table, so preparing the
            // catalogue fails while the progress table is intact.
            SqliteConnection file(db.databasePath());
            file.execute(SchemaMigrations::WatchProgressDefinition);
            file.execute("PRAGMA user_version = 26");
        }
        QSignalSpy status(&db.service, &DatabaseService::statusMessages);
        db.open();
        // The failure must not surface as an error status, and the save below works for a code
        // that has no title row anywhere.
        QCOMPARE(status.first(), QVariantList({"Database Service Ready.", false}));
        QCoro::waitFor(db.service.saveProgress("Tập 2", 40, "kept", "vs"));
        QCOMPARE(scalarOf(db.databasePath(), "SELECT movie_code FROM watch_progress").toString(), "kept");
    }

    // A service destroyed while answers are still on their way back hands them over before it
    // is gone: every caller ends (a dropped answer would leave its coroutine suspended for
    // ever: a leaked frame under the sanitizers), one that asks again gets an error, and
    // nothing is resumed afterwards.
    void destroyedWithAnswersQueuedEndsEveryCaller()
    {
        // Held by pointer so that the test can destroy the service at a chosen moment while the
        // log and the callers live on.
        auto db = std::make_unique<TestDatabase>();
        db->open();
        db->ingest({QJsonObject{{"code", "a"}}});
        QStringList log;
        // The coroutine captures nothing and gets what it needs as parameters. It keeps references
        // to the service and the log, so the log must outlive the callers; it is declared before
        // them for that reason.
        auto askTwice = [](DatabaseService &service, QStringList &log, int caller) -> QCoro::Task<> {
            const std::optional<MovieRow> row = co_await service.titleByCode(QStringLiteral("a"));
            log << QStringLiteral("%1: %2").arg(caller).arg(row ? row->value("code").toString() : QStringLiteral("none"));
            try {
                co_await service.titleByCode(QStringLiteral("a"));
                log << QStringLiteral("%1: answered again").arg(caller);
            } catch (const std::exception &error) {
                log << QStringLiteral("%1: %2").arg(caller).arg(QString::fromUtf8(error.what()));
            }
        };
        std::vector<QCoro::Task<>> callers;
        // Each task runs up to its first co_await as soon as it is created. All three requests are
        // therefore under way before the service is destroyed, though none has been answered.
        for (int caller = 0; caller < 3; ++caller)
            callers.push_back(askTwice(db->service, log, caller));
        QVERIFY(log.isEmpty());  // the answers wait in the event queue

        db.reset();
        // The order shows how the answers are handed over: caller 0 is resumed with its row, asks
        // again at once and gets the error, and only then is caller 1 resumed.
        const QStringList expected{"0: a", "0: the database is closed", "1: a", "1: the database is closed",
                                   "2: a", "2: the database is closed"};
        QCOMPARE(log, expected);
        // A caller left suspended would not be ready here, even if the log happened to look right.
        for (const QCoro::Task<> &caller : callers)
            QVERIFY(caller.isReady());
        // Anything still queued for the destroyed service would be delivered now and would show up
        // as an extra log line.
        QCoreApplication::processEvents();
        QCOMPARE(log, expected);
    }

    void concurrentCallersShareOneOpen()
    {
        TestDatabase db;
        QSignalSpy status(&db.service, &DatabaseService::statusMessages);
        // Both requests start before either is awaited, so the second one arrives while the open
        // is still running. The third, below, finds the database open. One status message for all
        // three shows that the file was opened once.
        auto first = db.service.getDatabase();
        auto second = db.service.getDatabase();
        QCoro::waitFor(std::move(first));
        QCoro::waitFor(std::move(second));
        QCoro::waitFor(db.service.getDatabase());
        QCOMPARE(status.count(), 1);
        QCOMPARE(status.first().first().toString(), "Database Service Ready.");
    }

    void failedOpenReportsAndIsRetried()
    {
        TestDatabase db;
        // A file where the data folder belongs makes the open fail.
        QFile blocker(db.dataDir());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QSignalSpy status(&db.service, &DatabaseService::statusMessages);
        // Both callers join the same attempt. Each must receive the error, but the failure is
        // reported once.
        auto first = db.service.getDatabase();
        auto second = db.service.getDatabase();
        QVERIFY(errorText(std::move(first)).startsWith("cannot create"));
        QVERIFY(errorText(std::move(second)).startsWith("cannot create"));
        QCOMPARE(status.count(), 1);
        QCOMPARE(status.first(), QVariantList({"Database Service failed.", true}));

        // Removing the file clears the way for the folder. The service must not hold on to the
        // failed attempt: the next request starts a new one, which adds the second status message.
        QVERIFY(QFile::remove(db.dataDir()));
        db.open();
        QCOMPARE(status.count(), 2);
        QCOMPARE(status.last(), QVariantList({"Database Service Ready.", false}));
    }

    void missingDataFolderIsAnError()
    {
        QTemporaryDir dir;
        PreferencesStore preferences(dir.filePath("prefs.json"));
        SecurityBridge bridge;
        DatabaseService service(QString(), preferences, bridge);
        QCOMPARE(errorText(service.getDatabase()), "Unable to get application support directory");
    }

    void favouriteSetIsLoadedAfterTheFirstOpen()
    {
        TestDatabase db;
        {
            db.open();
            db.ingest({QJsonObject{{"code", "fav"}}, QJsonObject{{"code", "plain"}}});
            QCoro::waitFor(db.service.setFavourite("fav", true));
        }
        // A second service on the same file, with nothing in memory yet. The favourite it has to
        // find was written to the file by the first one.
        DatabaseService reopened(db.dataDir(), db.preferences, db.bridge);
        QVERIFY(!reopened.isFavourite("fav"));  // answers from memory before the load
        QCoro::waitFor(reopened.getDatabase());
        // The favourites are loaded after the open has been reported, so getDatabase returning
        // does not mean they are there. The macro keeps the event loop running and retries until
        // the check holds or its time runs out.
        QTRY_VERIFY(reopened.isFavourite("fav"));
        QVERIFY(!reopened.isFavourite("plain"));
    }

    void resetEmptiesTablesAndForgetsSyncTimes()
    {
        TestDatabase db;
        db.ingest({QJsonObject{{"code", "a"}, {"view_count", 3}}});
        QCoro::waitFor(db.service.setFavourite("a", true));
        QCoro::waitFor(db.service.saveProgress("Tập 1", 10, "a"));
        // This call is part of the setup: it fills the rankings cache and stores its fetch time,
        // which the reset must both clear.
        QCOMPARE(QCoro::waitFor(db.service.topRanked()).size(), 1);
        db.preferences.setInt(PreferenceKeys::LastSyncTimestamp, 1234);
        QVERIFY(db.preferences.getInt(PreferenceKeys::LastRankingsFetchTime));
        // Connected after the ingest, so the single signal counted below belongs to the reset.
        QSignalSpy changed(&db.service, &DatabaseService::catalogueChanged);

        QCoro::waitFor(db.service.resetLocalData());
        QCOMPARE(scalarOf(db.databasePath(), "SELECT COUNT(*) FROM movies").toLongLong(), 0);
        QCOMPARE(scalarOf(db.databasePath(), "SELECT COUNT(*) FROM watch_progress").toLongLong(), 0);
        QVERIFY(!db.preferences.getInt(PreferenceKeys::LastSyncTimestamp));
        QVERIFY(!db.preferences.getInt(PreferenceKeys::LastRankingsFetchTime));
        QCOMPARE(changed.count(), 1);
        // The favourites held in memory must go together with the rows, because isFavourite
        // answers without asking the database.
        QVERIFY(!db.service.isFavourite("a"));
        QVERIFY(db.service.favouriteCodes().isEmpty());
        // The rankings cache went too: the next call queries the now empty table.
        QCOMPARE(QCoro::waitFor(db.service.topRanked()).size(), 0);
    }
};

// The queued answers and the retrying checks above need an event loop, which the QCoreApplication
// created here provides; no GUI is involved.
QTEST_GUILESS_MAIN(DatabaseServiceTest)
#include "DatabaseServiceTest.moc"
