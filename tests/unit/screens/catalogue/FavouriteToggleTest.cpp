/*
 * Exercises FavouriteToggle against a real database: a successful toggle, a toggle without a user
 * or code, and a failed write. The toggle needs its code and user set and its flag loaded before
 * use. A write finishes later on the event loop, so the tests watch busy and favouriteChanged to
 * learn when it is over.
 */
#include "unit/data/DataTestSupport.h"

#include "screens/catalogue/FavouriteToggle.h"

#include <QSignalSpy>
#include <QTest>

class FavouriteToggleTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void toggleWritesTheNegatedFlag()
    {
        TestDatabase db;
        db.ingest(QJsonArray{QJsonObject{{"code", "t1"}, {"name_vi", "Một"}}});
        // Blocks until the service has its favourites, which load() then answers from without
        // waiting.
        QCoro::waitFor(db.service.loadFavouriteSet());
        FavouriteToggle toggle(db.service);
        toggle.setCode("t1");
        toggle.setUserId("user-1");
        QVERIFY(toggle.busy());  // until the flag is read
        toggle.load();
        QVERIFY(!toggle.busy());
        QVERIFY(!toggle.favourite());

        // Attached after load(), so the first signal recorded is the one from the toggle.
        QSignalSpy changed(&toggle, &FavouriteToggle::favouriteChanged);
        toggle.toggle();
        QVERIFY(toggle.busy());
        QVERIFY(changed.wait(5000));
        QCOMPARE(changed.first().first().toBool(), true);
        QVERIFY(toggle.favourite() && !toggle.busy());
        // Read straight from the file, which proves the flag was stored and not just shown.
        QCOMPARE(scalarOf(db.databasePath(), "SELECT is_favorite FROM movies WHERE code = 't1'").toInt(), 1);

        FavouriteToggle reopened(db.service);
        reopened.setCode("t1");
        reopened.load();
        QVERIFY(reopened.favourite());
    }

    void nothingWithoutUserOrCode()
    {
        TestDatabase db;
        db.ingest(QJsonArray{QJsonObject{{"code", "t1"}}});
        FavouriteToggle noUser(db.service);
        noUser.setCode("t1");
        noUser.load();
        noUser.toggle();
        QVERIFY(!noUser.busy());
        FavouriteToggle noCode(db.service);
        noCode.setUserId("user-1");
        noCode.load();
        noCode.toggle();
        QVERIFY(!noCode.busy());
        // Gives a stray write time to land; without the pause the query could pass too early.
        QTest::qWait(50);
        QCOMPARE(scalarOf(db.databasePath(), "SELECT COALESCE(is_favorite, 0) FROM movies WHERE code = 't1'").toInt(), 0);
    }

    void failedWriteKeepsTheShownState()
    {
        TestDatabase db;
        // A file where the database folder should be: every write fails.
        QFile blocker(db.dataDir());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        // The empty file stays on disk and keeps the folder from being created.
        blocker.close();
        FavouriteToggle toggle(db.service);
        toggle.setCode("t1");
        toggle.setUserId("user-1");
        toggle.load();
        QSignalSpy changed(&toggle, &FavouriteToggle::favouriteChanged);
        toggle.toggle();
        // Polls busy because a failed write sends no change signal to wait for.
        QTRY_VERIFY_WITH_TIMEOUT(!toggle.busy(), 5000);
        QVERIFY(!toggle.favourite());
        QCOMPARE(changed.size(), 0);
    }
};

QTEST_GUILESS_MAIN(FavouriteToggleTest)
#include "FavouriteToggleTest.moc"
