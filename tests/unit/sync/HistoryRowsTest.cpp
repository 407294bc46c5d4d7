// The rows a cloud watch history becomes before it is merged into the local progress.
#include "sync/UserDataSync.h"

#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;

// The fixed m_now is passed in as the current time, so rows without a timestamp have a predictable
// updated_at. It is local time with milliseconds, and the expected texts carry no zone suffix.
class HistoryRowsTest : public QObject
{
    Q_OBJECT

    const QDateTime m_now = QDateTime(QDate(2025, 3, 10), QTime(8, 30, 15, 250), Qt::LocalTime);

private Q_SLOTS:
    void rowsFromCloudItems_data()
    {
        QTest::addColumn<QByteArray>("item");
        QTest::addColumn<QString>("row");  // version | label | position | updated_at | watched
        // The seconds value is 03:00 UTC on 10 March 2025. Converting it here with the machine's
        // own zone keeps the expected text right wherever the test runs; it reads 10:00 only at
        // UTC+7.
        const QString localTenAm = QDateTime::fromSecsSinceEpoch(1741575600).toLocalTime().toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s);
        // Given values pass through unchanged, and the watched list keeps its order 3,1,2 instead
        // of being sorted.
        QTest::addRow("complete item")
            << QByteArray(R"({"movie_code":"m","watched_episodes":[3,1,2],"version_id":"vie",
                             "last_watched_episode_label":"Tập 3","last_watched_position":754,
                             "last_watched_timestamp":"2025-03-09T21:00:00.000"})")
            << u"vie|Tập 3|754|2025-03-09T21:00:00.000|[3,1,2]"_s;
        // The highest number is found by value: 11 beats 2, although "2" sorts after "11" as text.
        // Text entries count for the label, yet the stored list comes out as [].
        QTest::addRow("defaults: version, label from the highest number, position 1")
            << QByteArray(R"({"movie_code":"m","watched_episodes":["2","11"],"last_watched_timestamp":{"_seconds":1741575600}})")
            << u"default|Tập 11|1|%1|[]"_s.arg(localTenAm);
        QTest::addRow("no time: now")
            << QByteArray(R"({"movie_code":"m","watched_episodes":[4]})") << u"default|Tập 4|1|2025-03-10T08:30:15.250|[4]"_s;
        // "x" counts as 0, so 2 wins and gives the label. As above, a list with a text entry is
        // stored as [].
        QTest::addRow("unparsable numbers count as 0")
            << QByteArray(R"({"movie_code":"m","watched_episodes":["x",2]})") << u"default|Tập 2|1|2025-03-10T08:30:15.250|[]"_s;
    }

    void rowsFromCloudItems()
    {
        QFETCH(QByteArray, item);
        QFETCH(QString, row);
        const QList<ProgressRow> rows = UserDataSync::historyRows({QJsonDocument::fromJson(item).object()}, m_now);
        QCOMPARE(rows.size(), 1);
        const ProgressRow &built = rows.first();
        QCOMPARE(built.value("movie_code").toString(), u"m"_s);
        const QStringList parts{built.value("version_id").toString(), built.value("episode_label").toString(),
                                built.value("last_position").toString(), built.value("updated_at").toString(),
                                built.value("watched_episodes").toString()};
        // Joining the five fields lets one comparison cover them all and shows the whole row when
        // it fails.
        QCOMPARE(parts.join(u'|'), row);
    }

    void itemsLeftOut_data()
    {
        QTest::addColumn<QByteArray>("item");
        QTest::addRow("no code") << QByteArray(R"({"watched_episodes":[1]})");
        QTest::addRow("empty code") << QByteArray(R"({"movie_code":"","watched_episodes":[1]})");
        // A label alone does not save an item: without a non-empty watched array no row is built.
        QTest::addRow("nothing watched, whatever the label")
            << QByteArray(R"({"movie_code":"m","watched_episodes":[],"last_watched_episode_label":"Tập 9"})");
        QTest::addRow("no watched list") << QByteArray(R"({"movie_code":"m","last_watched_episode_label":"Tập 9"})");
        QTest::addRow("watched list not a list") << QByteArray(R"({"movie_code":"m","watched_episodes":"1,2"})");
    }

    // Left out means an empty result, not a row with blank fields.
    void itemsLeftOut()
    {
        QFETCH(QByteArray, item);
        QVERIFY(UserDataSync::historyRows({QJsonDocument::fromJson(item).object()}, m_now).isEmpty());
    }
};

QTEST_GUILESS_MAIN(HistoryRowsTest)
#include "HistoryRowsTest.moc"
