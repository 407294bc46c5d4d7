/*
 * The time readings go through nowMs and the delays through one scale factor, both resting on
 * three process-wide atomics. Constructing a Manual writes those atomics, and destroying it brings
 * back the system clock and the full delays, so callers run the same code under either clock.
 */
#include "common/Clock.h"

#include <QtGlobal>

#include <atomic>
#include <cmath>

namespace Clock {

namespace {

// Read from the database and network threads too, hence atomics; the scale is kept in
// thousandths so that it fits one.
std::atomic<bool> manualSet{false};
std::atomic<qint64> manualNowMs{0};
std::atomic<int> delayPerMille{1000};

}

qint64 nowMs()
{
    return manualSet.load() ? manualNowMs.load() : QDateTime::currentMSecsSinceEpoch();
}

QDateTime now()
{
    return QDateTime::fromMSecsSinceEpoch(nowMs());
}

QDateTime nowUtc()
{
    return QDateTime::fromMSecsSinceEpoch(nowMs(), Qt::UTC);
}

std::chrono::milliseconds delay(std::chrono::milliseconds nominal)
{
    // Multiplies before dividing, in whole milliseconds, so fractions are dropped: at a scale of
    // 0.01, stored as 10, 250 ms becomes 2500 / 1000 = 2 ms and 50 ms becomes 0.
    return std::chrono::milliseconds(nominal.count() * delayPerMille.load() / 1000);
}

int delayMs(int nominal)
{
    return int(delay(std::chrono::milliseconds(nominal)).count());
}

Manual::Manual(qint64 nowMs, double delayScale)
{
    Q_ASSERT(!manualSet.load());
    manualNowMs = nowMs;
    delayPerMille = int(std::lround(delayScale * 1000));
    // Set last, so that a thread that sees the flag also sees the time stored above.
    manualSet = true;
}

Manual::Manual(const QDateTime &now, double delayScale)
    : Manual(now.toMSecsSinceEpoch(), delayScale)
{
}

Manual::~Manual()
{
    manualSet = false;
    delayPerMille = 1000;
}

void Manual::set(qint64 nowMs)
{
    manualNowMs = nowMs;
}

void Manual::advance(qint64 milliseconds)
{
    manualNowMs += milliseconds;
}

}
