// The service's day in UTC+7: its key and the time left to its end, at the day's edges.
#include "common/VietnamTime.h"

#include <QTest>
#include <QTimeZone>

class VietnamTimeTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void dayEdges_data()
    {
        QTest::addColumn<QDateTime>("instant");
        QTest::addColumn<QString>("day");
        QTest::addColumn<qint64>("untilNextDay");
        const qint64 wholeDay = 24 * 3600 * 1000;
        // 17:00 UTC plus 7 hours is 00:00 on the 16th. At that instant a whole day is left, not
        // zero.
        QTest::addRow("midnight in UTC+7") << QDateTime(QDate(2026, 12, 15), QTime(17, 0), Qt::UTC) << "2026-12-16"
                                           << wholeDay;
        QTest::addRow("last millisecond of the day")
            << QDateTime(QDate(2026, 12, 15), QTime(16, 59, 59, 999), Qt::UTC) << "2026-12-15" << qint64(1);
        // 7 of the 24 hours have passed, which leaves 17.
        QTest::addRow("midnight in UTC is 07:00 in UTC+7")
            << QDateTime(QDate(2026, 12, 16), QTime(0, 0), Qt::UTC) << "2026-12-16" << qint64(17 * 3600 * 1000);
        QTest::addRow("new year") << QDateTime(QDate(2026, 12, 31), QTime(23, 30), QTimeZone(7 * 3600)) << "2026-12-31"
                                  << qint64(30 * 60 * 1000);
        // This is 7 hours and 1 second before the epoch, so the shifted time is -1000 ms. A
        // division that rounds toward zero would put it on 1970-01-01; rounding down gives
        // 1969-12-31 with 1000 ms left.
        QTest::addRow("before 1970") << QDateTime(QDate(1969, 12, 31), QTime(16, 59, 59), Qt::UTC) << "1969-12-31"
                                     << qint64(1000);
    }

    void dayEdges()
    {
        QFETCH(QDateTime, instant);
        // Both functions take epoch milliseconds, so the zone a row is written in does not matter.
        QTEST(VietnamTime::dayKey(instant.toMSecsSinceEpoch()), "day");
        QTEST(VietnamTime::msUntilNextDay(instant.toMSecsSinceEpoch()), "untilNextDay");
    }
};

QTEST_GUILESS_MAIN(VietnamTimeTest)
#include "VietnamTimeTest.moc"
