/*
 * Counts failed sign-ins in two sliding windows, one keyed by e-mail plus address and one by
 * address alone, and reports a lock when either is full.
 */
#include "backend/LoginThrottle.h"

LoginThrottle::LoginThrottle()
    : m_perAccount(MaxFailuresPerAccount, WindowMs)
    , m_perAddress(MaxFailuresPerAddress, WindowMs)
{
}

QString LoginThrottle::accountKey(const QString &email, const QString &address)
{
    return email.trimmed().toLower() + QLatin1Char('\n') + address;
}

bool LoginThrottle::isLocked(const QString &email, const QString &address, qint64 nowMs)
{
    return m_perAccount.isReached(accountKey(email, address), nowMs) || m_perAddress.isReached(address, nowMs);
}

void LoginThrottle::recordFailure(const QString &email, const QString &address, qint64 nowMs)
{
    m_perAccount.record(accountKey(email, address), nowMs);
    m_perAddress.record(address, nowMs);
}

void LoginThrottle::reset(const QString &email, const QString &address)
{
    // The address-wide count stays, so one successful sign-in does not wipe the failures made on
    // other e-mails.
    m_perAccount.reset(accountKey(email, address));
}
