#pragma once

#include <QString>

class BackendDatabase;

// Single-use, short-lived random tokens: sync challenges, playback challenges and view
// tokens. Only their SHA-256 is stored. A token may be bound to one user; consuming it
// checks purpose, owner and expiry and removes it in the same step, so it works once.
class NonceStore
{
public:
    explicit NonceStore(BackendDatabase &db);

    QString issue(const QString &purpose, const QString &uid, qint64 lifetimeMs);
    bool consume(const QString &purpose, const QString &token, const QString &uid);
    // Remembers `value` (e.g. a request signature) until `expiresMs`; false when it was
    // seen before, so a repeat can be refused.
    bool isFirstUse(const QString &purpose, const QString &value, qint64 expiresMs);

private:
    BackendDatabase &m_db;
};
