#pragma once

#include "backend/SlidingWindowLimit.h"

#include <QString>

// Password sign-in lock-outs after repeated failures within a window, per e-mail and client
// address: a stranger guessing a password locks out only their own address, never the
// owner elsewhere. An address that fails on many e-mails is locked as a whole. Keys are
// the e-mail as typed (lower-cased), whether or not an account exists, so a lock reveals
// nothing about which e-mails are registered.
class LoginThrottle
{
public:
    static constexpr int MaxFailuresPerAccount = 5;
    static constexpr int MaxFailuresPerAddress = 100;
    static constexpr qint64 WindowMs = 15 * 60 * 1000;

    LoginThrottle();

    bool isLocked(const QString &email, const QString &address, qint64 nowMs);
    void recordFailure(const QString &email, const QString &address, qint64 nowMs);
    // A successful sign-in clears the failures of this e-mail from this address.
    void reset(const QString &email, const QString &address);

private:
    static QString accountKey(const QString &email, const QString &address);

    SlidingWindowLimit m_perAccount;
    SlidingWindowLimit m_perAddress;
};
