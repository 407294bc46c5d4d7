/*
 * Checks the rules behind two personal lists: the order and grid measures of the favourites, and
 * the progress line, title and poster of a history entry. Rows are built by hand as variant maps,
 * handed to the rule functions, and the results compared with literal values, with no database set
 * up. For the table tests Qt Test runs the _data slot first, then the slot of the same name once
 * per row. The order tests compare title codes alone, which keeps a failure short to read.
 */
#include "screens/catalogue/FavouritesRules.h"
#include "screens/catalogue/HistoryRules.h"
#include "services/SecurityBridge.h"

#include <QTest>

namespace {

// An invalid variant leaves its key out of the row altogether, so passing {} for changedMs builds
// a title without a change time, which is a different case from a time of 0.
QVariantMap title(const QString &code, const QString &name, const QVariant &changedMs, const QVariant &updatedAt = {})
{
    QVariantMap row{{"code", code}, {"name_vi", name}};
    if (changedMs.isValid())
        row.insert("last_updated_ms", changedMs);
    if (updatedAt.isValid())
        row.insert("updated_at", updatedAt);
    return row;
}

// Reduces the sorted rows to their codes in list order; a row without a code would show up as an
// empty text instead of being skipped.
QStringList codesOf(const QVariantList &rows)
{
    QStringList codes;
    for (const QVariant &row : rows)
        codes << row.toMap().value("code").toString();
    return codes;
}

}

class PersonalListRulesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void favouritesOrder_data()
    {
        // The values streamed into a row must follow these columns in order and in exact type,
        // hence the explicit QStringList{} and qint64(...) below.
        QTest::addColumn<QVariantList>("rows");
        QTest::addColumn<QStringList>("badged");
        QTest::addColumn<QString>("sortKey");
        QTest::addColumn<QStringList>("expected");

        // Time and name disagree here on purpose: by time "new" (200) leads, by name "old" (A)
        // does. A result therefore shows which key was used, also for the unknown key further
        // down.
        const QVariantList twoTitles{title("new", "B", qint64(200)), title("old", "A", qint64(100))};
        QTest::addRow("newest first by change time") << twoTitles << QStringList{} << "newest" << QStringList{"new", "old"};
        QTest::addRow("older badged title first (newest)") << twoTitles << QStringList{"old"} << "newest" << QStringList{"old", "new"};
        QTest::addRow("older badged title first (title)")
            << QVariantList{title("a", "A", qint64(200)), title("z", "Z", qint64(100))} << QStringList{"z"} << "title"
            << QStringList{"z", "a"};
        // The badge splits the list in two before the key applies: y (3) and x (1) are badged and
        // sort by time, then z follows although its 2 is newer than x.
        QTest::addRow("badged titles keep the key's order among themselves")
            << QVariantList{title("x", "X", qint64(1)), title("y", "Y", qint64(3)), title("z", "Z", qint64(2))}
            << QStringList{"x", "y"} << "newest" << QStringList{"y", "x", "z"};
        QTest::addRow("unknown key sorts as newest") << twoTitles << QStringList{} << "updated_at" << QStringList{"new", "old"};
        // Compared by character code, "A" and "T" come before "b". Ignoring case would give a, b,
        // t instead, and the equal times rule out a sort by time.
        QTest::addRow("title: plain text order, upper case before lower case")
            << QVariantList{title("b", "bảy", qint64(0)), title("t", "Tám", qint64(0)), title("a", "An", qint64(0))}
            << QStringList{} << "title" << QStringList{"a", "t", "b"};
        QTest::addRow("title: a missing name counts as empty text")
            << QVariantList{title("a", "A", qint64(0)), QVariantMap{{"code", "none"}}} << QStringList{} << "title"
            << QStringList{"none", "a"};
        QTest::addRow("updated_at texts compared as texts")
            << QVariantList{title("a", "A", {}, "2024-01-02T10:00:00"), title("b", "B", {}, "2024-03-01T09:00:00")}
            << QStringList{} << "newest" << QStringList{"b", "a"};
        // By milliseconds a (900) would lead b (1); the later updated_at text puts b first.
        QTest::addRow("updated_at wins over last_updated_ms")
            << QVariantList{title("a", "A", qint64(900), "2024-01-01"), title("b", "B", qint64(1), "2024-02-01")}
            << QStringList{} << "newest" << QStringList{"b", "a"};
        // As texts "9" would sort after "10" and put nine first in a newest-first list; as
        // integers 10 is the newer one.
        QTest::addRow("integers compared as integers, not as texts")
            << QVariantList{title("nine", "A", qint64(9)), title("ten", "B", qint64(10))} << QStringList{} << "newest"
            << QStringList{"ten", "nine"};
        // A text and a number have no common order, so the pair ties and the sort must be stable.
        // The next row feeds the same two titles the other way round, which a fixed preference for
        // either kind would fail.
        QTest::addRow("a text and an integer count as equal: order kept")
            << QVariantList{title("text", "A", {}, "2024-01-01"), title("ms", "B", qint64(5000))} << QStringList{}
            << "newest" << QStringList{"text", "ms"};
        QTest::addRow("an integer and a text count as equal: order kept")
            << QVariantList{title("ms", "B", qint64(5000)), title("text", "A", {}, "2024-01-01")} << QStringList{}
            << "newest" << QStringList{"ms", "text"};
        QTest::addRow("a missing change time counts as equal: order kept")
            << QVariantList{title("none", "A", {}), title("ms", "B", qint64(5000))} << QStringList{} << "newest"
            << QStringList{"none", "ms"};
        // A badge for a code that is not in the list must not add a row.
        QTest::addRow("empty list") << QVariantList{} << QStringList{"x"} << "newest" << QStringList{};
    }

    void favouritesOrder()
    {
        QFETCH(QVariantList, rows);
        QFETCH(QStringList, badged);
        QFETCH(QString, sortKey);
        QFETCH(QStringList, expected);
        // Badges are passed as a set, so the order in which they are listed in a row cannot
        // influence the result.
        QCOMPARE(codesOf(FavouritesRules::ordered(rows, QSet<QString>(badged.begin(), badged.end()), sortKey)), expected);
    }

    void favouritesGrid()
    {
        QCOMPARE(FavouritesRules::outerMargin(600), 16);
        // One pixel below 600 is enough to get the narrow margin, which pins the boundary as
        // inclusive.
        QCOMPARE(FavouritesRules::outerMargin(599), 8);
        QCOMPARE(FavouritesRules::gridColumns(1000), 5);
        QCOMPARE(FavouritesRules::gridColumns(300), 2);
        QCOMPARE(FavouritesRules::gridColumns(2000), 8);
        QCOMPARE(FavouritesRules::gridColumns(1552), 8);
    }

    void historyProgressLine_data()
    {
        QTest::addColumn<QVariantMap>("entry");
        QTest::addColumn<QString>("expected");

        QTest::addRow("episode of an announced total")
            << QVariantMap{{"last_watched_episode", 7}, {"episode_count", 12}} << "Đang xem tập 7/12";
        // A count of 0 is treated like a missing one: the "/total" part is dropped rather than
        // shown as 7/0.
        QTest::addRow("no episode count") << QVariantMap{{"last_watched_episode", 7}, {"episode_count", 0}} << "Đang xem tập 7";
        QTest::addRow("count missing") << QVariantMap{{"last_watched_episode", 7}} << "Đang xem tập 7";
        QTest::addRow("total_episodes before episode_count")
            << QVariantMap{{"last_watched_episode", 3}, {"total_episodes", 24}, {"episode_count", 12}} << "Đang xem tập 3/24";
        QTest::addRow("episode as text") << QVariantMap{{"last_watched_episode", "5"}, {"episode_count", 10}} << "Đang xem tập 5/10";
        // The text converts to 0, and the line is still built from it; a present but unreadable
        // episode does not lead to the fallback of the next row.
        QTest::addRow("episode that does not read as a number")
            << QVariantMap{{"last_watched_episode", "Full"}, {"episode_count", 1}} << "Đang xem tập 0/1";
        // The key itself is absent here, so the line comes from the title's own progress text, and
        // the 12 episodes do not appear in it.
        QTest::addRow("without a watched episode: the title's progress text")
            << QVariantMap{{"episode_count", 12}} << "Sắp chiếu";
    }

    void historyProgressLine()
    {
        QFETCH(QVariantMap, entry);
        QFETCH(QString, expected);
        SecurityBridge bridge;
        QCOMPARE(HistoryRules::progressLine(entry, bridge), expected);
    }

    void historyTitleAndPoster()
    {
        QCOMPARE(HistoryRules::title({{"name_vi", "Tên"}, {"movie_title", "Khác"}}), "Tên");
        QCOMPARE(HistoryRules::title({{"movie_title", "Khác"}}), "Khác");
        // A key that is present but holds an invalid value counts as missing, and with no
        // movie_title either the placeholder is used. A poster has no such placeholder: it ends as
        // an empty text.
        QCOMPARE(HistoryRules::title({{"name_vi", QVariant()}}), "N/A");
        QCOMPARE(HistoryRules::poster({{"thumbnail_1", "a.jpg"}, {"movie_thumbnail", "b.jpg"}}), "a.jpg");
        QCOMPARE(HistoryRules::poster({{"movie_thumbnail", "b.jpg"}}), "b.jpg");
        QCOMPARE(HistoryRules::poster({}), "");
    }
};

QTEST_GUILESS_MAIN(PersonalListRulesTest)
#include "PersonalListRulesTest.moc"
