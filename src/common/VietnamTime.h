#pragma once

#include <QDate>
#include <QDateTime>

// The service's calendar runs in UTC+7: the free-view day and the night closure
// both turn over at midnight there, whatever the user's own time zone.
namespace VietnamTime {
constexpr int OffsetSeconds = 7 * 3600;

QDateTime at(qint64 msSinceEpoch);
QDateTime now();
QDate today();
// "yyyy-MM-dd" of the UTC+7 day that contains the instant.
QString dayKey(qint64 msSinceEpoch);
// Milliseconds from the instant to the next midnight in UTC+7 (a whole day at midnight).
qint64 msUntilNextDay(qint64 msSinceEpoch);
}
