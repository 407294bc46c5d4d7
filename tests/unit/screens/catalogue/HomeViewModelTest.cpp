/*
 * Checks that the home page's blocks are filled from a test database and follow its changes. Each
 * test ingests titles or blocks the database, builds a HomeViewModel on the same service and waits
 * for a rebuild before it reads a block. That first rebuild is started by hand; later ones follow
 * what ingest() and saveProgress() announce, so their results are polled for.
 */
#include "unit/data/DataTestSupport.h"

#include "screens/catalogue/HomeViewModel.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Titles whose change times make later ones newer; every other one a film.
QJsonArray catalogue(int count)
{
    QJsonArray records;
    for (int i = 0; i < count; ++i) {
        // Even i gives a film of one episode, odd i a title of 12. Views are 100, 99 and 98 for t0
        // to t2 and 0 for the rest, so the trending order is known.
        records.append(QJsonObject{{"code", QString("t%1").arg(i)},
                                   {"name_vi", QString("Phim %1").arg(i)},
                                   {"format", i % 2 ? "Vietsub" : "Movie"},
                                   {"episode_count", i % 2 ? 12 : 1},
                                   {"view_count", i < 3 ? 100 - i : 0},
                                   {"last_updated_ms", 1000 + i}});
    }
    return records;
}

QStringList codesOf(const RowBlock *block)
{
    QStringList codes;
    for (const QVariant &row : block->rows())
        codes << row.toMap().value("code").toString();
    return codes;
}

void rebuildAndWait(HomeViewModel &home)
{
    // The spy must exist before rebuild(), or a signal sent at once would be missed. A failed
    // QVERIFY leaves this helper, not the test that called it.
    QSignalSpy rebuilt(&home, &HomeViewModel::rebuilt);
    home.rebuild();
    QVERIFY(rebuilt.wait(20000));
}

}

class HomeViewModelTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void blocksFillFromTheCatalogue()
    {
        TestDatabase db;
        db.ingest(catalogue(40));
        HomeViewModel home(db.service);
        rebuildAndWait(home);

        QCOMPARE(codesOf(home.trending()), (QStringList{"t0", "t1", "t2"}));
        QCOMPARE(home.latest()->rows().size(), HomeViewModel::GridSize);
        QCOMPARE(codesOf(home.latest()).first(), "t39");  // newest first
        QStringList films;  // the even ones, newest first, as many as the grid holds
        // Counts down with no lower stop, so the 20 films ingested must be enough to fill
        // GridSize.
        for (int i = 38; films.size() < HomeViewModel::GridSize; i -= 2)
            films << QString("t%1").arg(i);
        QCOMPARE(codesOf(home.moviesAndAnimes()), films);
        QVERIFY(!home.latest()->loading());
        QCOMPARE(home.sideColumn(), HomeViewModel::SideColumn::Ranking);  // nobody signed in
    }

    void historyReplacesRankingAfterFirstProgress()
    {
        TestDatabase db;
        db.ingest(catalogue(5));
        HomeViewModel home(db.service);
        home.setUserId("user-1");
        rebuildAndWait(home);
        QCOMPARE(home.sideColumn(), HomeViewModel::SideColumn::Ranking);  // no history yet

        // Saving announces the change; the rebuild may finish while the save is awaited.
        QCoro::waitFor(db.service.saveProgress("3", 120, "t4", QString("v1")));
        QTRY_COMPARE_WITH_TIMEOUT(home.sideColumn(), HomeViewModel::SideColumn::History, 20000);
        QCOMPARE(codesOf(home.history()), QStringList{"t4"});
    }

    void catalogueChangeRebuilds()
    {
        TestDatabase db;
        db.ingest(catalogue(2));
        HomeViewModel home(db.service);
        rebuildAndWait(home);
        QCOMPARE(home.latest()->rows().size(), 2);

        // t0 and t1 come again under their old codes, so the grid grows to 4 titles, not 6.
        db.ingest(catalogue(4));  // ingestion announces the change
        QTRY_COMPARE_WITH_TIMEOUT(home.latest()->rows().size(), 4, 20000);
    }

    void failedQueryShowsItsError()
    {
        TestDatabase db;
        // A file where the database folder should be: the database cannot open.
        QFile blocker(db.dataDir());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        HomeViewModel home(db.service);
        // A failed query still has to end in rebuilt, or this wait would time out.
        rebuildAndWait(home);
        QVERIFY(home.latest()->failed());
        QVERIFY(!home.latest()->error().isEmpty());
        QVERIFY(home.latest()->rows().isEmpty());
    }
};

QTEST_GUILESS_MAIN(HomeViewModelTest)
#include "HomeViewModelTest.moc"
