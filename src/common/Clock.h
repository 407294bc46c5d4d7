#pragma once

#include <QDateTime>

#include <chrono>

// The one source of "now" and of the delays the client and the backend wait for: the
// system clock and the nominal delays, unless a test holds a `Clock::Manual`. A test
// then sets the time to reach a day boundary or an expiry at once, and runs the delays
// (write delay, polling, back-off) shortened, so that it waits on conditions, not sleeps.
namespace Clock {

qint64 nowMs();
QDateTime now();
QDateTime nowUtc();

// A timer's interval or a sleep: `nominal`, scaled while a test clock says so.
std::chrono::milliseconds delay(std::chrono::milliseconds nominal);
int delayMs(int nominal);

// For tests: while it lives, "now" is the time it was set to (it moves only when told)
// and delays are scaled by `delayScale`. One at a time.
class Manual
{
public:
    explicit Manual(qint64 nowMs, double delayScale = 1.0);
    explicit Manual(const QDateTime &now, double delayScale = 1.0);
    ~Manual();
    Manual(const Manual &) = delete;
    Manual &operator=(const Manual &) = delete;

    void set(qint64 nowMs);
    void set(const QDateTime &now) { set(now.toMSecsSinceEpoch()); }
    void advance(qint64 milliseconds);
};

}
