/*
 * Places instants at a fixed UTC+7 offset before a date is taken from them, so the machine's time
 * zone has no effect on the day.
 */
#include "common/VietnamTime.h"

#include "common/Clock.h"

#include <QTimeZone>

namespace VietnamTime {

QDateTime at(qint64 msSinceEpoch)
{
    return QDateTime::fromMSecsSinceEpoch(msSinceEpoch, QTimeZone(OffsetSeconds));
}

QDateTime now()
{
    return at(Clock::nowMs());
}

QDate today()
{
    return now().date();
}

QString dayKey(qint64 msSinceEpoch)
{
    return at(msSinceEpoch).date().toString(QStringLiteral("yyyy-MM-dd"));
}

qint64 msUntilNextDay(qint64 msSinceEpoch)
{
    // The date moves on before midnight is taken, so one second before midnight gives 1000 and
    // midnight itself 86400000, not 0.
    const QDateTime nextMidnight(at(msSinceEpoch).date().addDays(1), QTime(0, 0), QTimeZone(OffsetSeconds));
    return nextMidnight.toMSecsSinceEpoch() - msSinceEpoch;
}

}
