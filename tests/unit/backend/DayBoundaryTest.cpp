// The backend's day turns over at midnight in UTC+7: the free views of the day and the
// last VIP day, over a real SQLite database.
#include "backend/BackendDatabase.h"
#include "backend/DocumentStore.h"
#include "backend/UserStore.h"
#include "backend/ViewGrants.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <sodium.h>

using namespace Qt::StringLiterals;

namespace {

// Epoch milliseconds of a December 2026 moment on a UTC+7 clock, whatever the machine's own time
// zone: vietnam(16, 0, 0) is 17:00 UTC on the 15th.
qint64 vietnam(int day, int hour, int minute, int second = 0, int ms = 0)
{
    return QDateTime(QDate(2026, 12, day), QTime(hour, minute, second, ms), QTimeZone(7 * 3600)).toMSecsSinceEpoch();
}

}

class DayBoundaryTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // sodium_init returns 1 when the library is already initialised and -1 on failure, so both 0
    // and 1 pass.
    void initTestCase() { QVERIFY(sodium_init() >= 0); }

    void freeViewsStartAgainAtMidnightInVietnam()
    {
        // Declared before the database so that it is destroyed after it, and the file's folder
        // outlives the connection.
        QTemporaryDir dir;
        BackendDatabase db(dir.filePath(u"backend.db"_s));
        DocumentStore documents(db);
        ViewGrants grants(db, documents);
        const QString uid = u"free-user"_s;

        const qint64 lastMoment = vietnam(15, 23, 59, 59, 999);
        // A view counts once its token is confirmed; confirm returns the day's new total, so the
        // results run from 1 up to the limit.
        for (int view = 1; view <= ViewGrants::DailyFreeViews; ++view) {
            const auto token = grants.grant(uid, lastMoment);
            QVERIFY(token);
            QCOMPARE(grants.confirm(uid, *token, lastMoment), view);
        }
        QVERIFY(!grants.grant(uid, lastMoment));
        QCOMPARE(grants.viewsToday(uid, lastMoment), ViewGrants::DailyFreeViews);

        // One millisecond separates the refused grant above from the fresh count below.
        const qint64 midnight = lastMoment + 1;
        QCOMPARE(grants.viewsToday(uid, midnight), 0);
        const auto token = grants.grant(uid, midnight);
        QVERIFY(token);
        QCOMPARE(grants.confirm(uid, *token, midnight), 1);
        // Counts are kept by date, so the new day starts a key of its own and the 7 views of the
        // 15th stay stored beside it.
        QCOMPARE(documents.get(u"users"_s, uid)->fields.value("daily_view_counts").toObject(),
                 (QJsonObject{{"2026-12-15", 7}, {"2026-12-16", 1}}));
    }

    void lastVipDay_data()
    {
        QTest::addColumn<QString>("expiry");
        QTest::addColumn<qint64>("now");
        QTest::addColumn<bool>("vip");
        QTest::addRow("last day, first moment") << u"2026-12-20"_s << vietnam(20, 0, 0) << true;
        QTest::addRow("last day, last moment") << u"2026-12-20"_s << vietnam(20, 23, 59, 59, 999) << true;
        // The expiry date itself still counts: VIP holds through 23:59:59.999 on the 20th and ends
        // one millisecond later.
        QTest::addRow("the day after") << u"2026-12-20"_s << vietnam(21, 0, 0) << false;
        QTest::addRow("permanent") << u"Vĩnh viễn"_s << vietnam(21, 0, 0) << true;
        QTest::addRow("no expiry") << QString() << vietnam(21, 0, 0) << true;
        // The moment lies five days before the date this text would mean, so the refusal comes
        // from its format and not from an expiry that has passed.
        QTest::addRow("not a date") << u"20/12/2026"_s << vietnam(15, 0, 0) << false;
    }
    void lastVipDay()
    {
        QFETCH(QString, expiry);
        QFETCH(qint64, now);
        UserStore::User user;
        // Set for every row, so the expiry text and the moment alone decide the result.
        user.vip = true;
        user.vipExpiry = expiry;
        QTEST(user.isActiveVip(now), "vip");
    }
};

QTEST_GUILESS_MAIN(DayBoundaryTest)
#include "DayBoundaryTest.moc"
