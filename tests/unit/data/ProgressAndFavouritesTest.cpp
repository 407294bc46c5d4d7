/*
 * Checks how watch progress, the watch history and favourites are written and read back through
 * DatabaseService. Each test starts from its own TestDatabase and awaits each service call before
 * the next, so the steps run strictly one after another. A second SqliteConnection to the same
 * file puts rows into states that the service calls alone would not give, such as a fixed time or
 * a broken list. A QSignalSpy on catalogueChanged counts how often a write tells its listeners,
 * which is part of what is tested.
 */
#include "DataTestSupport.h"

#include "common/Clock.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Saves, then moves the clock on: each save gets a time of its own.
void saveAndTick(Clock::Manual &clock, DatabaseService &service, const QString &label, qint64 position,
                 const QString &code, std::optional<QString> version = std::nullopt)
{
    // The save is awaited before the clock moves, so it is stamped with the time before the step
    // and the next save with a later one. Tests that ask for the newest row depend on this.
    QCoro::waitFor(service.saveProgress(label, position, code, version));
    clock.advance(1);
}

}

class ProgressAndFavouritesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row gives the labels saved in turn, the watched list expected afterwards and the label
    // kept as the last one. The list is sorted and free of repeats: 3 then 1 gives [1,3], while
    // the last label is still "Tập 1".
    void watchedListGrowsInOrder_data()
    {
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QString>("watched");
        QTest::addColumn<QString>("lastLabel");
        QTest::addRow("3 then 1") << QStringList{"Tập 3", "Tập 1"} << "[1,3]" << "Tập 1";
        QTest::addRow("repeat") << QStringList{"Tập 2", "Tập 2"} << "[2]" << "Tập 2";
        // A label without a number adds nothing to the list, yet it does become the last label.
        QTest::addRow("full keeps the list") << QStringList{"Tập 4", "Full"} << "[4]" << "Full";
        QTest::addRow("range counts its first number") << QStringList{"1-2"} << "[1]" << "1-2";
    }

    void watchedListGrowsInOrder()
    {
        QFETCH(QStringList, labels);
        QFETCH(QString, watched);
        QFETCH(QString, lastLabel);
        TestDatabase db;
        QSignalSpy changed(&db.service, &DatabaseService::catalogueChanged);
        for (const QString &label : labels)
            QCoro::waitFor(db.service.saveProgress(label, 42, "t", QString("vs")));
        // Each save emits the signal once, also the repeated one that leaves the list as it was.
        QCOMPARE(changed.count(), labels.size());
        const auto row = QCoro::waitFor(db.service.progressOf("t", "vs"));
        QVERIFY(row);
        // The list is stored as JSON text, so it is compared as a string and its spacing matters.
        QCOMPARE(row->value("watched_episodes"), QVariant(watched));
        QCOMPARE(row->value("episode_label"), QVariant(lastLabel));
        QCOMPARE(row->value("last_position"), QVariant(qint64(42)));
        QVERIFY(QDateTime::fromString(row->value("updated_at").toString(), Qt::ISODateWithMs).isValid());
    }

    // The local row is set to 10:00:00.000, so the three times lie just after it, on it and before
    // it. A tie goes to the local row.
    void cloudHistoryReplacesOnlyOlderRows_data()
    {
        QTest::addColumn<QString>("cloudTime");
        QTest::addColumn<QString>("keptLabel");
        QTest::addRow("later text wins") << "2026-12-15T10:00:00.001" << "Tập 9";
        QTest::addRow("equal text keeps the local row") << "2026-12-15T10:00:00.000" << "Tập 2";
        QTest::addRow("earlier text keeps the local row") << "2026-12-14T23:59:59.999" << "Tập 2";
    }
    void cloudHistoryReplacesOnlyOlderRows()
    {
        QFETCH(QString, cloudTime);
        QFETCH(QString, keptLabel);
        TestDatabase db;
        QCoro::waitFor(db.service.saveProgress("Tập 2", 30, "t", QString("vs")));
        {
            // Fixes the local time through a connection of its own, whose scope ends before the
            // merge writes to the same file.
            SqliteConnection other(db.databasePath());
            other.execute("UPDATE watch_progress SET updated_at = '2026-12-15T10:00:00.000'");
        }
        const auto row = [&](const QString &code, const QString &label) {
            return ProgressRow{{"movie_code", code}, {"version_id", "vs"}, {"episode_label", label},
                               {"last_position", qint64(77)}, {"updated_at", cloudTime}, {"watched_episodes", "[9]"}};
        };
        QSignalSpy changed(&db.service, &DatabaseService::catalogueChanged);
        // "t" competes with the local row, while "new" has no local row and is stored whatever its
        // time.
        QCoro::waitFor(db.service.mergeProgressRows({row("t", "Tập 9"), row("new", "Tập 9")}));
        // The merge emits one signal for the whole batch, not one for each row.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(QCoro::waitFor(db.service.progressOf("t", "vs"))->value("episode_label"), QVariant(keptLabel));
        QCOMPARE(QCoro::waitFor(db.service.progressOf("new", "vs"))->value("last_position"), QVariant(qint64(77)));
    }

    void brokenWatchedListRestarts()
    {
        TestDatabase db;
        QCoro::waitFor(db.service.saveProgress("Tập 1", 1, "t"));
        {
            SqliteConnection other(db.databasePath());
            // "[1," does not parse as JSON. The next save must neither fail on it nor rescue the
            // 1: it starts again from an empty list, which gives [5].
            other.execute("UPDATE watch_progress SET watched_episodes = '[1,'");
        }
        QCoro::waitFor(db.service.saveProgress("Tập 5", 1, "t"));
        const auto row = QCoro::waitFor(db.service.progressOf("t", "default"));
        QVERIFY(row);  // no version given: "default"
        QCOMPARE(row->value("watched_episodes"), QVariant("[5]"));
    }

    void historyListsEachTitleOnceNewestFirst()
    {
        TestDatabase db;
        Clock::Manual clock(QDateTime(QDate(2026, 12, 15), QTime(20, 0)));
        db.ingest({QJsonObject{{"code", "a"}, {"name_vi", "A"}}, QJsonObject{{"code", "b"}},
                   QJsonObject{{"code", "gone"}}});
        saveAndTick(clock, db.service, "Tập 2", 10, "b");
        saveAndTick(clock, db.service, "Tập 1", 100, "a", "va");
        saveAndTick(clock, db.service, "Tập 7", 200, "a", "vb");
        saveAndTick(clock, db.service, "Tập 9", 5, "gone");
        // The title is deleted after it was watched, so its newer progress must not bring it into
        // the history.
        db.ingest({QJsonObject{{"code", "gone"}, {"is_deleted", true}}});

        const QList<MovieRow> history = QCoro::waitFor(db.service.historyList(100));
        QCOMPARE(codesOf(history), QStringList({"a", "b"}));
        const MovieRow &a = history.first();
        QCOMPARE(a.value("name_vi"), QVariant("A"));
        QCOMPARE(a.value("last_watched_episode_label"), QVariant("Tập 7"));
        QCOMPARE(a.value("last_watched_position"), QVariant(qint64(200)));
        QCOMPARE(a.value("last_watched_version_id"), QVariant("vb"));
        // The list belongs to version vb, the newest row of "a"; episode 1, watched in va, is not
        // merged into it.
        QCOMPARE(a.value("watched_episodes_list"), QVariant("[7]"));
        // The episode number is taken from the label: "Tập 7" gives 7.
        QCOMPARE(a.value("last_watched_episode"), QVariant(qint64(7)));
        QCOMPARE(QCoro::waitFor(db.service.latestProgress("a"))->value("version_id"), QVariant("vb"));
        // The limit counts progress rows, not titles. With 2 the reading ends before the row of
        // "b", the oldest one, so only "a" is listed.
        QCOMPARE(codesOf(QCoro::waitFor(db.service.historyList(2))), QStringList({"a"}));
        QVERIFY(!QCoro::waitFor(db.service.latestProgress("")));
    }

    void deleteProgressRemovesAllVersions()
    {
        TestDatabase db;
        Clock::Manual clock(QDateTime(QDate(2026, 12, 15), QTime(20, 0)));
        saveAndTick(clock, db.service, "Tập 1", 1, "a", "va");
        saveAndTick(clock, db.service, "Tập 1", 1, "a", "vb");
        saveAndTick(clock, db.service, "Tập 1", 1, "b");
        QSignalSpy changed(&db.service, &DatabaseService::catalogueChanged);
        QCoro::waitFor(db.service.deleteProgress("a"));
        // Unlike a save, deleting progress emits no catalogueChanged.
        QCOMPARE(changed.count(), 0);
        QVERIFY(!QCoro::waitFor(db.service.latestProgress("a")));
        QVERIFY(QCoro::waitFor(db.service.latestProgress("b")));
    }

    void favouritesAreTrimmedAndRemembered()
    {
        TestDatabase db;
        db.ingest({QJsonObject{{"code", "a"}}, QJsonObject{{"code", "b"}}});
        QSignalSpy changed(&db.service, &DatabaseService::catalogueChanged);
        // The code is trimmed when it is written, and the lookup with a leading space below shows
        // that it is trimmed when read too.
        QCoro::waitFor(db.service.setFavourite("  a ", true));
        QVERIFY(db.service.isFavourite("a"));
        QVERIFY(db.service.isFavourite(" a"));
        QCOMPARE(codesOf(QCoro::waitFor(db.service.favouriteTitles())), QStringList({"a"}));
        QCoro::waitFor(db.service.setFavourite("a", false));
        QVERIFY(!db.service.isFavourite("a"));
        QVERIFY(QCoro::waitFor(db.service.favouriteTitles()).isEmpty());
        QCOMPARE(changed.count(), 2);
    }

    void storedFavouritesAreKnownOnceLoadedAfterTheOpen()
    {
        TestDatabase db;
        db.ingest({QJsonObject{{"code", "a"}}});
        QCoro::waitFor(db.service.setFavourite("a", true));
        // A second service on the same data directory stands for the next start of the program. It
        // knows no favourites until the database has been opened.
        DatabaseService restarted(db.dataDir(), db.preferences, db.bridge);
        QVERIFY(!restarted.isFavourite("a"));
        QCoro::waitFor(restarted.getDatabase());
        // The favourites may arrive after getDatabase has answered, hence the repeated check
        // instead of a single one.
        QTRY_VERIFY(restarted.isFavourite("a"));
    }

    void toggleNeedsAUserAndTellsTheBackend()
    {
        TestDatabase db;
        db.ingest({QJsonObject{{"code", "a"}}});
        QList<QPair<QString, bool>> notices;
        db.service.setFavouriteNoticeSender([&notices](const QString &code, bool value) { notices.append({code, value}); });

        // An empty user id is refused before anything happens: neither the flag changes nor is a
        // notice sent.
        QCOMPARE(errorText(db.service.toggleFavourite("a", false, QString())), "Vui lòng đăng nhập để thực hiện thao tác này.");
        QVERIFY(!db.service.isFavourite("a"));
        QVERIFY(notices.isEmpty());

        // The second argument is the present state, so false makes the title a favourite. The
        // notice carries the new value, true.
        QCoro::waitFor(db.service.toggleFavourite("a", false, "user-1"));
        QVERIFY(db.service.isFavourite("a"));
        QCoro::waitFor(db.service.toggleFavourite("a", true, "user-1"));
        QVERIFY(!db.service.isFavourite("a"));
        QCOMPARE(notices, (QList<QPair<QString, bool>>{{"a", true}, {"a", false}}));
    }

    void failedWriteIsReported()
    {
        TestDatabase db;
        // The database must be open, with its tables made, before there is a movies table to drop.
        db.open();
        {
            SqliteConnection other(db.databasePath());
            other.execute("DROP TABLE movies");
        }
        QCOMPARE(errorText(db.service.setFavourite("a", true)), "Failed to update favorite status.");
        // isFavourite answers without a query, so a failed write must leave its answer unchanged
        // as well.
        QVERIFY(!db.service.isFavourite("a"));
    }

    void mergeOnlyAddsStoredFavourites()
    {
        TestDatabase db;
        db.ingest({QJsonObject{{"code", "a"}}, QJsonObject{{"code", "b"}}, QJsonObject{{"code", "local"}}});
        QCoro::waitFor(db.service.setFavourite("local", true));
        QSignalSpy changed(&db.service, &DatabaseService::catalogueChanged);
        // "not-stored" has no title row and is ignored, and "local" keeps its flag though the
        // merged list lacks it.
        QCoro::waitFor(db.service.mergeFavourites({"a", "b", "not-stored"}));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(db.service.favouriteCodes(), (QSet<QString>{"a", "b", "local"}));
        // An empty list changes nothing and emits no signal.
        QCoro::waitFor(db.service.mergeFavourites({}));
        QCOMPARE(changed.count(), 1);
        // Un-favouriting is local; the next merge sets the flag again.
        QCoro::waitFor(db.service.setFavourite("a", false));
        QCoro::waitFor(db.service.mergeFavourites({"a"}));
        QVERIFY(db.service.isFavourite("a"));
    }
};

// Runs the tests under a QCoreApplication, whose event loop the awaited answers need, without any
// GUI.
QTEST_GUILESS_MAIN(ProgressAndFavouritesTest)
#include "ProgressAndFavouritesTest.moc"
