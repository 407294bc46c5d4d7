/*
 * Issues random tokens as rows of the nonces table and spends a token by deleting its row.
 * isFirstUse() works the other way round: it inserts a hash of the caller's value, and a conflict
 * means the value was seen before.
 */
#include "backend/NonceStore.h"

#include "backend/BackendDatabase.h"
#include "common/Clock.h"
#include "common/Digest.h"
#include "common/RandomToken.h"

#include <QDateTime>

NonceStore::NonceStore(BackendDatabase &db)
    : m_db(db)
{
}

QString NonceStore::issue(const QString &purpose, const QString &uid, qint64 lifetimeMs)
{
    const QString token = RandomToken::urlSafe(24);
    const qint64 now = Clock::nowMs();
    m_db.transaction([&] {
        m_db.prepare("DELETE FROM nonces WHERE expires_ms < ?").bindAll(now).exec();
        m_db.prepare("INSERT INTO nonces(nonce_hash, purpose, uid, expires_ms) VALUES(?, ?, ?, ?)")
            .bindAll(Digest::sha256Hex(token.toUtf8()), purpose, uid, now + lifetimeMs)
            .exec();
    });
    return token;
}

bool NonceStore::consume(const QString &purpose, const QString &token, const QString &uid)
{
    if (token.isEmpty())
        return false;
    return m_db.transaction([&] {
        // One deleted row means success. A wrong purpose, another user or a passed expiry matches
        // nothing and leaves the row as it was.
        return m_db.prepare("DELETE FROM nonces WHERE nonce_hash = ? AND purpose = ? AND uid = ? AND expires_ms >= ?")
                   .bindAll(Digest::sha256Hex(token.toUtf8()), purpose, uid, Clock::nowMs())
                   .exec()
               == 1;
    });
}

bool NonceStore::isFirstUse(const QString &purpose, const QString &value, qint64 expiresMs)
{
    const qint64 now = Clock::nowMs();
    return m_db.transaction([&] {
        // Expired rows must go first, or an old row for the same value would still cause a
        // conflict.
        m_db.prepare("DELETE FROM nonces WHERE expires_ms < ?").bindAll(now).exec();
        // The conflict is on the hash alone, so the purpose is hashed in to keep equal values of
        // two purposes apart.
        return m_db.prepare("INSERT INTO nonces(nonce_hash, purpose, uid, expires_ms) VALUES(?, ?, NULL, ?) "
                            "ON CONFLICT(nonce_hash) DO NOTHING")
                   .bindAll(Digest::sha256Hex((purpose + '\n' + value).toUtf8()), purpose, expiresMs)
                   .exec()
               == 1;
    });
}
