/*
 * Runs the favourites and watch history view models against a real test database, from stored
 * titles to the entries, headings, errors and notices a page would show. A test first ingests
 * titles and awaits its writes, then builds the view model and waits for its reloaded signal
 * before reading anything. Favourites also depend on a NewEpisodeTracker, whose badges move titles
 * to the front. Later changes arrive through signals, so those results are polled or awaited with
 * a spy, while results that must be there at once are compared directly.
 */
#include "unit/data/DataTestSupport.h"

#include "screens/catalogue/CardRowsModel.h"
#include "screens/catalogue/FavouritesViewModel.h"
#include "screens/catalogue/WatchHistoryViewModel.h"
#include "sync/NewEpisodeTracker.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Titles changed one after the other: the later, the newer.
QJsonObject record(const QString &code, const QString &name, qint64 changedMs, const QString &linked = {})
{
    // linked groups titles into one collection: those sharing a non-empty value are folded
    // together by the favourites page, and the empty default leaves a title on its own.
    return QJsonObject{{"code", code},           {"name_vi", name},         {"episode_count", 12},
                       {"linked", linked},       {"last_updated_ms", changedMs}};
}

// Reads the entries as the page holds them after sorting and folding, so a collection contributes
// one code of its own, such as "folder_saga", and not those of its titles.
QStringList entryCodes(FavouritesViewModel &favourites)
{
    QStringList codes;
    for (const QVariant &entry : favourites.cells()->entries())
        codes << entry.toMap().value("code").toString();
    return codes;
}

// Whether each card of the page shows the new-episode badge, in the page's order.
QList<bool> cardBadges(FavouritesViewModel &favourites, const SecurityBridge &bridge)
{
    CardRowsModel rows(bridge);
    rows.setCells(favourites.cells());
    // With one column each row holds exactly one card, so taking the first card of every row below
    // visits all cards in page order.
    rows.setColumns(1);
    rows.setBadged(favourites.badged());
    QList<bool> badges;
    for (int row = 0; row < rows.rowCount(); ++row)
        badges << rows.data(rows.index(row), CardRowsModel::CardsRole).toList().first().toMap().value("newEpisode").toBool();
    return badges;
}

// A database answer may be ready before it is awaited, so the signal can come before the
// wait starts.
bool arrived(QSignalSpy &spy)
{
    // The count is looked at first because wait() reports only signals that come after it is
    // called; one already recorded would otherwise cost the full 20 seconds and then fail.
    return !spy.isEmpty() || spy.wait(20000);
}

template <typename Model>
void reloadAndWait(Model &model)
{
    // The spy is connected before reload() is called, so a signal sent during the call itself is
    // recorded too.
    QSignalSpy reloaded(&model, &Model::reloaded);
    model.reload();
    QVERIFY(arrived(reloaded));
}

// A file where the database folder should be: the database cannot open.
void blockDatabase(TestDatabase &db)
{
    // Opening for writing creates the file, and it stays on disk after the QFile is closed. This
    // has to run before anything creates the folder, since a directory at that path cannot be
    // opened as a file.
    QFile blocker(db.dataDir());
    QVERIFY(blocker.open(QIODevice::WriteOnly));
}

}

class PersonalListViewModelTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void badgedFavouritesComeFirstAndTapClearsTheBadge()
    {
        TestDatabase db;
        // "other" is the newest title but is not made a favourite, so its absence below shows that
        // the page lists favourites and not all titles.
        db.ingest({record("old", "Cũ", 100), record("new", "Mới", 200), record("other", "Khác", 300)});
        QCoro::waitFor(db.service.setFavourite("old", true));
        QCoro::waitFor(db.service.setFavourite("new", true));
        // Declared before the view model that uses it, so it is destroyed after it.
        NewEpisodeTracker tracker(db.preferences, db.service);
        FavouritesViewModel favourites(db.service, tracker);
        reloadAndWait(favourites);
        QCOMPARE(entryCodes(favourites), (QStringList{"new", "old"}));
        QVERIFY(!favourites.hasBadges());

        tracker.recordBadge("old", 13);  // a badge change rebuilds the page
        // The rebuild may finish after recordBadge() returns, hence the polling. "old" (100) now
        // leads "new" (200) because of its badge alone.
        QTRY_COMPARE_WITH_TIMEOUT(entryCodes(favourites), (QStringList{"old", "new"}), 20000);
        QVERIFY(favourites.hasBadges());
        QCOMPARE(cardBadges(favourites, db.bridge), (QList<bool>{true, false}));

        QSignalSpy requested(&favourites, &FavouritesViewModel::titleRequested);
        // Entry 0 is the badged "old". Opening it must both request the title and clear the badge,
        // and both are checked without waiting; the page's return to time order may take longer.
        favourites.openTitle(favourites.cells()->entryAt(0).toMap());
        QCOMPARE(requested.size(), 1);
        QCOMPARE(requested.first().first().toMap().value("code").toString(), "old");
        QVERIFY(!tracker.hasBadge("old"));
        QTRY_COMPARE_WITH_TIMEOUT(entryCodes(favourites), (QStringList{"new", "old"}), 20000);
    }

    void sortKeysAndClearingAll()
    {
        TestDatabase db;
        db.ingest({record("b", "beta", 300), record("a", "Alpha", 100), record("c", "Gamma", 200)});
        for (const QString code : {"a", "b", "c"})
            QCoro::waitFor(db.service.setFavourite(code, true));
        NewEpisodeTracker tracker(db.preferences, db.service);
        // Recorded before the view model exists, so the first load must pick up badges already
        // stored in the tracker, not just changes to it.
        tracker.recordBadge("c", 2);
        FavouritesViewModel favourites(db.service, tracker);
        reloadAndWait(favourites);
        // The badge puts c (200) in front; the rest follow by time, b (300) before a (100).
        QCOMPARE(entryCodes(favourites), (QStringList{"c", "b", "a"}));

        QSignalSpy changed(&favourites, &FavouritesViewModel::changed);
        favourites.sortBy("newest");  // the current key: nothing happens
        QCOMPARE(changed.size(), 0);
        favourites.sortBy("title");
        QCOMPARE(favourites.sortKey(), "title");
        // Compared without waiting, so changing the key must reorder the page during the call.
        QCOMPARE(entryCodes(favourites), (QStringList{"c", "a", "b"}));  // "Alpha" < "beta": plain text order

        favourites.clearAllBadges();
        QVERIFY(tracker.badgeSet().isEmpty());
        // The title key stays in force after the badges are gone: "Alpha", "Gamma", "beta", as
        // capitals sort before small letters. c falls back to its place between the other two.
        QTRY_COMPARE_WITH_TIMEOUT(entryCodes(favourites), (QStringList{"a", "c", "b"}), 20000);
        QVERIFY(!favourites.hasBadges());
    }

    void countCountsTitlesBeforeFolding()
    {
        TestDatabase db;
        db.ingest({record("p1", "Phần 1", 100, "saga"), record("p2", "Phần 2", 200, "saga"),
                   record("p3", "Phần 3", 300, "saga"), record("solo", "Lẻ", 400)});
        for (const QString code : {"p1", "p2", "p3"})
            QCoro::waitFor(db.service.setFavourite(code, true));
        NewEpisodeTracker tracker(db.preferences, db.service);
        FavouritesViewModel favourites(db.service, tracker);
        reloadAndWait(favourites);
        // Three favourites sharing "saga" become a single entry, while the heading still counts
        // the three titles.
        QCOMPARE(favourites.heading(), "Phim yêu thích (3)");
        QCOMPARE(favourites.cells()->entryCount(), 1);
        const QVariantMap collection = favourites.cells()->entryAt(0).toMap();
        QCOMPARE(collection.value("type").toString(), "folder");
        QCOMPARE(collection.value("title").toString(), "Tuyển Tập saga");

        // A new favourite arrives through the change signal.
        QCoro::waitFor(db.service.setFavourite("solo", true));
        QTRY_COMPARE_WITH_TIMEOUT(favourites.heading(), "Phim yêu thích (4)", 20000);
        // "solo" (400) is newer than every part of the collection (at most 300), so it comes
        // first.
        QCOMPARE(entryCodes(favourites), (QStringList{"solo", "folder_saga"}));
    }

    void favouritesWithoutADatabaseShowTheError()
    {
        TestDatabase db;
        blockDatabase(db);
        NewEpisodeTracker tracker(db.preferences, db.service);
        FavouritesViewModel favourites(db.service, tracker);
        // Returns only if reloaded is sent after a failed load as well; a page waiting for it
        // would otherwise stay in its loading state.
        reloadAndWait(favourites);
        QVERIFY(!favourites.loading());
        QVERIFY2(favourites.errorText().startsWith("Lỗi tải dữ liệu: "), qPrintable(favourites.errorText()));
        // Something must follow the prefix, so the cause of the failure reaches the user and not
        // just the fixed text.
        QVERIFY(favourites.errorText().size() > QString("Lỗi tải dữ liệu: ").size());
    }

    void historyRowsAreNumberedWithTheirProgress()
    {
        TestDatabase db;
        db.ingest({record("a", "Phim A", 100), record("b", "Phim B", 200)});
        QCoro::waitFor(db.service.saveProgress("Tập 7", 30, "a", QString("v1")));
        // Puts a few milliseconds between the two saves, because the order expected below rests on
        // b having been watched later than a.
        QTest::qWait(5);
        QCoro::waitFor(db.service.saveProgress("Tập 2", 60, "b", QString("v1")));
        WatchHistoryViewModel history(db.service, db.bridge);
        reloadAndWait(history);
        QCOMPARE(history.rows().size(), 2);
        const QVariantMap first = history.rows().first().toMap();
        QCOMPARE(first.value("number").toInt(), 1);
        QCOMPARE(first.value("code").toString(), "b");
        QCOMPARE(first.value("title").toString(), "Phim B");
        // The 2 comes from the saved label "Tập 2", the 12 from the title's episode_count.
        QCOMPARE(first.value("progress").toString(), "Đang xem tập 2/12");
        QCOMPARE(history.rows().last().toMap().value("number").toInt(), 2);
    }

    void removingReloadsAndReports()
    {
        TestDatabase db;
        db.ingest({record("a", "Phim A", 100), record("b", "Phim B", 200)});
        QCoro::waitFor(db.service.saveProgress("Tập 1", 30, "a", QString("v1")));
        // A second saved entry for the same title under another version. History still shows a
        // once, and removing it must delete both entries, as the count at the end checks in the
        // database.
        QCoro::waitFor(db.service.saveProgress("Tập 1", 30, "a", QString("v2")));
        QCoro::waitFor(db.service.saveProgress("Tập 1", 30, "b", QString("v1")));
        WatchHistoryViewModel history(db.service, db.bridge);
        reloadAndWait(history);
        QCOMPARE(history.rows().size(), 2);

        QSignalSpy notice(&history, &WatchHistoryViewModel::notice);
        // Created after the first load, so the signal awaited below can only come from the
        // removal.
        QSignalSpy reloaded(&history, &WatchHistoryViewModel::reloaded);
        history.remove("a");
        QVERIFY(arrived(reloaded));
        QCOMPARE(history.rows().size(), 1);
        QCOMPARE(history.rows().first().toMap().value("code").toString(), "b");
        // Not awaited separately: the notice must already have been sent by the time the list is
        // reloaded.
        QCOMPARE(notice.size(), 1);
        QCOMPARE(notice.first(), (QVariantList{"Đã xóa phim khỏi lịch sử.", 1000, "info"}));
        QCOMPARE(scalarOf(db.databasePath(), "SELECT COUNT(*) FROM watch_progress WHERE movie_code = 'a'").toInt(), 0);
    }

    void failedRemovalKeepsTheList()
    {
        TestDatabase db;
        db.ingest({record("a", "Phim A", 100)});
        QCoro::waitFor(db.service.saveProgress("Tập 1", 30, "a", QString("v1")));
        WatchHistoryViewModel history(db.service, db.bridge);
        reloadAndWait(history);
        {
            // Removes the table behind the service's back so that the deletion fails. The inner
            // block closes this second connection before the view model touches the database
            // again.
            SqliteConnection other(db.databasePath());
            SqliteStatement(other, "DROP TABLE watch_progress").step();
        }
        QSignalSpy notice(&history, &WatchHistoryViewModel::notice);
        // removalSettled is awaited here instead of reloaded, as it also marks the end of a
        // removal that failed.
        QSignalSpy settled(&history, &WatchHistoryViewModel::removalSettled);
        history.remove("a");
        QVERIFY(arrived(settled));
        QCOMPARE(notice.size(), 1);
        QVERIFY2(notice.first().at(0).toString().startsWith("Lỗi xóa: "), qPrintable(notice.first().at(0).toString()));
        QCOMPARE(notice.first().at(1).toInt(), 4000);
        QCOMPARE(notice.first().at(2).toString(), "error");
        // The row loaded earlier stays on show, since the title was not removed.
        QCOMPARE(history.rows().size(), 1);
    }

    void returnFromATitleOpenedHereReloads()
    {
        TestDatabase db;
        db.ingest({record("a", "Phim A", 100)});
        WatchHistoryViewModel history(db.service, db.bridge);
        reloadAndWait(history);
        QVERIFY(history.rows().isEmpty());

        QSignalSpy requested(&history, &WatchHistoryViewModel::titleRequested);
        history.open("");  // no code: nothing opens
        QCOMPARE(requested.size(), 0);
        // Saving progress does not refresh an open history by itself: the list is still empty a
        // few lines below, until a title opened from here closes.
        QCoro::waitFor(db.service.saveProgress("Tập 3", 30, "a", QString("v1")));
        QSignalSpy reloaded(&history, &WatchHistoryViewModel::reloaded);
        history.titleClosed(0);  // a title opened elsewhere: no reload
        // Runs the event loop for a while so that an unwanted reload would have time to reach the
        // spy; checking at once would prove nothing.
        QTest::qWait(300);
        QCOMPARE(reloaded.size(), 0);
        QVERIFY(history.rows().isEmpty());

        history.open("a");
        QCOMPARE(requested.size(), 1);
        history.titleClosed(1);  // a second title, opened over it, closes: the first still shows
        QTest::qWait(300);
        QCOMPARE(reloaded.size(), 0);
        // Saved while the title is still open, so the reload has to read the database at closing
        // time: it must show episode 4, not the 3 saved earlier.
        QCoro::waitFor(db.service.saveProgress("Tập 4", 60, "a", QString("v1")));
        history.titleClosed(0);  // the title opened here closes
        QVERIFY(arrived(reloaded));
        QCOMPARE(history.rows().size(), 1);
        QVERIFY2(history.rows().first().toMap().value("progress").toString().startsWith("Đang xem tập 4"),
                 qPrintable(history.rows().first().toMap().value("progress").toString()));
    }

    void historyWithoutADatabaseShowsTheError()
    {
        TestDatabase db;
        blockDatabase(db);
        WatchHistoryViewModel history(db.service, db.bridge);
        reloadAndWait(history);
        QVERIFY(history.errorText().startsWith("Lỗi tải lịch sử: "));
        // A failed load gives no rows, only the error text.
        QVERIFY(history.rows().isEmpty());
    }
};

QTEST_GUILESS_MAIN(PersonalListViewModelTest)
#include "PersonalListViewModelTest.moc"
