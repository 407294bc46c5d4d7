#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <mutex>

// Locks password sign-in for one e-mail after repeated failures within a window. Keyed by
// the e-mail as typed (lower-cased), whether or not an account exists, so the lock itself
// reveals nothing about which e-mails are registered.
class LoginThrottle
{
public:
    static constexpr int MaxFailures = 5;
    static constexpr qint64 WindowMs = 15 * 60 * 1000;

    bool isLocked(const QString &email, qint64 nowMs);
    void recordFailure(const QString &email, qint64 nowMs);
    void reset(const QString &email);

private:
    QList<qint64> &recent(const QString &email, qint64 nowMs);

    std::mutex m_mutex;
    QHash<QString, QList<qint64>> m_failures;
};
