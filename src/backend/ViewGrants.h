#pragma once

#include <QString>

#include <optional>

class BackendDatabase;
class DocumentStore;

// The free accounts' daily views. A view is granted before it is watched: each grant
// holds one of the day's views from the moment it is issued, so granted and counted views
// together never exceed the daily limit, however requests interleave. A stream of an
// episode takes a grant (or, for a caller that skipped asking, one straight from the
// quota); asking for the same episode again within the reuse window takes nothing more.
// Confirmations count the views into "daily_view_counts" of the user document, which is
// what the client shows.
//
// A grant is unused (issued, no stream yet: it holds its view until it expires), streamed
// (it holds its view for good) or confirmed (counted in the user document).
class ViewGrants
{
public:
    static constexpr int DailyFreeViews = 7;
    // How long a grant waits to be used, and how long its view token can be confirmed.
    static constexpr qint64 LifetimeMs = 6LL * 3600 * 1000;
    // A stream of the same episode within this time after the first is the same watch.
    static constexpr qint64 ReuseWindowMs = 6LL * 3600 * 1000;

    enum class Stream { Reused, Granted, LimitReached };

    ViewGrants(BackendDatabase &db, DocumentStore &documents);

    // A new grant, its view token, or none when the day's views are all held or counted.
    std::optional<QString> grant(const QString &uid, qint64 nowMs);
    // Takes a grant for a stream of `episode` (any text that names it).
    Stream takeForStream(const QString &uid, const QString &episode, qint64 nowMs);
    // Counts the view of a token: its own stream's, or, for a token no stream used (the
    // client replayed data it had), the latest stream's if that was not counted yet. The
    // views of today afterwards; none for an unknown, foreign, expired or used token.
    std::optional<int> confirm(const QString &uid, const QString &token, qint64 nowMs);
    // The counted views of today.
    int viewsToday(const QString &uid, qint64 nowMs) const;

private:
    // Counted views of `day` plus the views grants hold.
    int viewsInUse(const QString &uid, const QString &day, qint64 nowMs) const;
    void insert(const QString &tokenHash, const QString &uid, qint64 nowMs, const QString &episode);
    // Adds one view to "daily_view_counts" under `day`.
    void count(const QString &uid, const QString &day);

    BackendDatabase &m_db;
    DocumentStore &m_documents;
};
