/*
 * Keeps the times of the counted events per key and compares the number still inside the window
 * with the limit. The public methods take the mutex; recent() and forgetIdleKeys() do not, and
 * must be called with it held.
 */
#include "backend/SlidingWindowLimit.h"

// Past this many keys a record sweeps out the idle ones, so keys that are never asked about
// again (e-mails tried once) do not pile up.
static constexpr qsizetype SweepAbove = 10000;

SlidingWindowLimit::SlidingWindowLimit(int limit, qint64 windowMs)
    : m_limit(limit)
    , m_windowMs(windowMs)
{
}

// The reference points into the hash and is good only until the hash changes. An event exactly one
// window old is dropped: with a 1000 ms window at 5000, 4000 goes and 4001 stays.
QList<qint64> &SlidingWindowLimit::recent(const QString &key, qint64 nowMs)
{
    QList<qint64> &times = m_events[key];
    times.removeIf([&](qint64 at) { return at <= nowMs - m_windowMs; });
    return times;
}

void SlidingWindowLimit::forgetIdleKeys(qint64 nowMs)
{
    m_events.removeIf([&](const auto &entry) { return entry.value().isEmpty() || entry.value().last() <= nowMs - m_windowMs; });
}

bool SlidingWindowLimit::isReached(const QString &key, qint64 nowMs)
{
    std::lock_guard lock(m_mutex);
    // Checked first because recent() would create an entry for an unknown key.
    if (!m_events.contains(key))
        return false;
    const qsizetype events = recent(key, nowMs).size();
    if (events == 0)
        m_events.remove(key);
    return events >= m_limit;
}

void SlidingWindowLimit::record(const QString &key, qint64 nowMs)
{
    std::lock_guard lock(m_mutex);
    if (m_events.size() > SweepAbove)
        forgetIdleKeys(nowMs);
    recent(key, nowMs).append(nowMs);
}

bool SlidingWindowLimit::tryRecord(const QString &key, qint64 nowMs)
{
    std::lock_guard lock(m_mutex);
    // The sweep has to precede recent(), whose reference it could invalidate.
    if (m_events.size() > SweepAbove)
        forgetIdleKeys(nowMs);
    QList<qint64> &times = recent(key, nowMs);
    if (times.size() >= m_limit)
        return false;
    times.append(nowMs);
    return true;
}

void SlidingWindowLimit::reset(const QString &key)
{
    std::lock_guard lock(m_mutex);
    m_events.remove(key);
}
