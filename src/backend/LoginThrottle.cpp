#include "backend/LoginThrottle.h"

QList<qint64> &LoginThrottle::recent(const QString &email, qint64 nowMs)
{
    QList<qint64> &times = m_failures[email.trimmed().toLower()];
    times.removeIf([nowMs](qint64 at) { return at <= nowMs - WindowMs; });
    return times;
}

bool LoginThrottle::isLocked(const QString &email, qint64 nowMs)
{
    std::lock_guard lock(m_mutex);
    if (!m_failures.contains(email.trimmed().toLower()))
        return false;
    const qsizetype failures = recent(email, nowMs).size();
    if (failures == 0)
        m_failures.remove(email.trimmed().toLower());
    return failures >= MaxFailures;
}

void LoginThrottle::recordFailure(const QString &email, qint64 nowMs)
{
    std::lock_guard lock(m_mutex);
    recent(email, nowMs).append(nowMs);
}

void LoginThrottle::reset(const QString &email)
{
    std::lock_guard lock(m_mutex);
    m_failures.remove(email.trimmed().toLower());
}
