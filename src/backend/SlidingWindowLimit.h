#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <mutex>

// At most `limit` events per key within a sliding window of `windowMs`: failed sign-ins per
// account and address, registrations per address. Thread-safe; keys whose events have all
// left the window are forgotten.
class SlidingWindowLimit
{
public:
    SlidingWindowLimit(int limit, qint64 windowMs);

    // True while `key` has `limit` events or more inside the window.
    bool isReached(const QString &key, qint64 nowMs);
    void record(const QString &key, qint64 nowMs);
    // Records the event unless the limit is reached; true when it was recorded.
    bool tryRecord(const QString &key, qint64 nowMs);
    void reset(const QString &key);

private:
    // The events of `key` still inside the window (an empty list for a new key).
    QList<qint64> &recent(const QString &key, qint64 nowMs);
    void forgetIdleKeys(qint64 nowMs);

    const int m_limit;
    const qint64 m_windowMs;
    std::mutex m_mutex;
    QHash<QString, QList<qint64>> m_events;
};
