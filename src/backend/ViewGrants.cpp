/*
 * Rations free views by combining rows in view_grants with the per-day counters in the user
 * document. A view starts as a held grant, is tied to an episode when streamed, and moves into the
 * counter when confirmed. The limit is checked against held and counted views together, inside the
 * same transaction that adds a grant. Days are the keys VietnamTime derives from the caller's
 * clock value.
 */
#include "backend/ViewGrants.h"

#include "backend/BackendDatabase.h"
#include "backend/DocumentStore.h"
#include "common/Digest.h"
#include "common/RandomToken.h"
#include "common/VietnamTime.h"

#include <QJsonObject>

// Grants older than this matter to no day's count and no reuse any more.
static constexpr qint64 KeepMs = 3LL * 24 * 3600 * 1000;

ViewGrants::ViewGrants(BackendDatabase &db, DocumentStore &documents)
    : m_db(db)
    , m_documents(documents)
{
}

// A missing document, a missing map and a missing day all read as 0.
static int countedViews(const DocumentStore &documents, const QString &uid, const QString &day)
{
    const auto document = documents.get("users", uid);
    return document ? document->fields.value("daily_view_counts").toObject().value(day).toInt() : 0;
}

int ViewGrants::viewsToday(const QString &uid, qint64 nowMs) const
{
    return countedViews(m_documents, uid, VietnamTime::dayKey(nowMs));
}

// Callers run this inside their own transaction, so that the sum still holds when they insert.
int ViewGrants::viewsInUse(const QString &uid, const QString &day, qint64 nowMs) const
{
    // Confirmed grants are left out because count() has already added them to the document. With 3
    // counted views, 2 streamed grants and 1 unused grant the sum is 6; once the unused one
    // expires it is 5.
    auto held = m_db.prepare("SELECT COUNT(*) FROM view_grants WHERE uid = ? AND day = ? AND confirmed = 0 "
                             "AND (streamed_ms IS NOT NULL OR expires_ms >= ?)");
    held.bindAll(uid, day, nowMs);
    held.next();
    return countedViews(m_documents, uid, day) + int(held.int64(0));
}

void ViewGrants::insert(const QString &tokenHash, const QString &uid, qint64 nowMs, const QString &episode)
{
    // Measured from the expiry, not from the issue, so a row stays for three days after it has
    // expired.
    m_db.prepare("DELETE FROM view_grants WHERE expires_ms < ?").bindAll(nowMs - KeepMs).exec();
    // An empty episode leaves both episode and streamed_ms NULL, which marks the grant as unused.
    m_db.prepare("INSERT INTO view_grants(token_hash, uid, day, expires_ms, episode, streamed_ms) VALUES(?, ?, ?, ?, ?, ?)")
        .bindAll(tokenHash, uid, VietnamTime::dayKey(nowMs), nowMs + LifetimeMs,
                 episode.isEmpty() ? QVariant() : QVariant(episode), episode.isEmpty() ? QVariant() : QVariant(nowMs))
        .exec();
}

std::optional<QString> ViewGrants::grant(const QString &uid, qint64 nowMs)
{
    const QString token = RandomToken::urlSafe(24);
    // One transaction holds the database lock from the count to the insert: parallel
    // requests are granted one after the other against the count they leave behind.
    const bool granted = m_db.transaction([&] {
        // At 6 views in use a grant is still given and makes 7; at 7 the request is refused.
        if (viewsInUse(uid, VietnamTime::dayKey(nowMs), nowMs) >= DailyFreeViews)
            return false;
        insert(Digest::sha256Hex(token.toUtf8()), uid, nowMs, QString());
        return true;
    });
    return granted ? std::optional(token) : std::nullopt;
}

ViewGrants::Stream ViewGrants::takeForStream(const QString &uid, const QString &episode, qint64 nowMs)
{
    return m_db.transaction([&] {
        // Reuse does not renew streamed_ms, so the window runs from the first stream: after a
        // start at 0:00, a request at 5:00 is reused and one at 7:00 takes another view. Confirmed
        // rows match too.
        auto recent = m_db.prepare("SELECT 1 FROM view_grants WHERE uid = ? AND episode = ? AND streamed_ms >= ?");
        recent.bindAll(uid, episode, nowMs - ReuseWindowMs);
        if (recent.next())
            return Stream::Reused;
        // The oldest unused grant goes first; a caller that did not ask for one is granted
        // one here, from the same quota.
        if (m_db.prepare("UPDATE view_grants SET episode = ?, streamed_ms = ? WHERE token_hash = "
                         "(SELECT token_hash FROM view_grants WHERE uid = ? AND streamed_ms IS NULL AND confirmed = 0 "
                         "AND expires_ms >= ? ORDER BY expires_ms LIMIT 1)")
                .bindAll(episode, nowMs, uid, nowMs)
                .exec()
            == 1)
            return Stream::Granted;
        // Reached only when no unused grant is left to take.
        if (viewsInUse(uid, VietnamTime::dayKey(nowMs), nowMs) >= DailyFreeViews)
            return Stream::LimitReached;
        // Nobody receives the token behind this digest, so the row can only be counted through the
        // latest-stream branch of confirm.
        insert(Digest::sha256Hex(RandomToken::bytes(24)), uid, nowMs, episode);
        return Stream::Granted;
    });
}

void ViewGrants::count(const QString &uid, const QString &day)
{
    m_documents.update("users", uid, [&](QJsonObject &fields) {
        QJsonObject counts = fields.value("daily_view_counts").toObject();
        counts.insert(day, counts.value(day).toInt() + 1);
        fields.insert("daily_view_counts", counts);
    });
}

std::optional<int> ViewGrants::confirm(const QString &uid, const QString &token, qint64 nowMs)
{
    if (token.isEmpty())
        return std::nullopt;
    return m_db.transaction([&]() -> std::optional<int> {
        const QString tokenHash = Digest::sha256Hex(token.toUtf8());
        // Requiring confirmed = 0 makes a repeated confirmation return none instead of counting
        // twice.
        auto own = m_db.prepare("SELECT day, streamed_ms IS NOT NULL FROM view_grants "
                                "WHERE token_hash = ? AND uid = ? AND confirmed = 0 AND expires_ms >= ?");
        own.bindAll(tokenHash, uid, nowMs);
        if (!own.next())
            return std::nullopt;
        QString countedHash = tokenHash;
        // The view counts for the day it was granted: a grant from 23:50 confirmed at 00:20 raises
        // yesterday's counter, while the returned number is today's.
        QString day = own.text(0);
        if (own.int64(1) == 0) {
            // No stream used this token: the client played data it already had, which
            // belongs to its latest stream. That watch counts once; this grant is released.
            auto latest = m_db.prepare("SELECT token_hash, day, confirmed FROM view_grants WHERE uid = ? "
                                       "AND streamed_ms >= ? ORDER BY streamed_ms DESC LIMIT 1");
            latest.bindAll(uid, nowMs - ReuseWindowMs);
            // Without a recent stream the token's own grant is counted instead.
            if (latest.next()) {
                const bool counted = latest.int64(2) != 0;
                countedHash = latest.text(0);
                day = latest.text(1);
                m_db.prepare("DELETE FROM view_grants WHERE token_hash = ?").bindAll(tokenHash).exec();
                // That watch is in the counter already, so only the unused grant is given back.
                if (counted)
                    return viewsToday(uid, nowMs);
            }
        }
        // Marking the row and raising the counter belong together: the view passes from held to
        // counted and the sum in viewsInUse stays the same.
        m_db.prepare("UPDATE view_grants SET confirmed = 1 WHERE token_hash = ?").bindAll(countedHash).exec();
        count(uid, day);
        return viewsToday(uid, nowMs);
    });
}
