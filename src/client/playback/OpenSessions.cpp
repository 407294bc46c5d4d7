/*
 * Keeps the open sessions as weak pointers in the order they were added, lets readers see the
 * living ones through all(), and signals when the list grows or shrinks.
 */
#include "playback/OpenSessions.h"

#include "playback/PlaybackSession.h"

OpenSessions &OpenSessions::instance()
{
    static OpenSessions sessions;
    return sessions;
}

QList<PlaybackSession *> OpenSessions::all() const
{
    QList<PlaybackSession *> sessions;
    for (const QPointer<PlaybackSession> &session : m_sessions) {
        if (session)
            sessions.append(session);
    }
    return sessions;
}

PlaybackSession *OpenSessions::newest() const
{
    const QList<PlaybackSession *> sessions = all();
    return sessions.isEmpty() ? nullptr : sessions.last();
}

void OpenSessions::add(PlaybackSession *session)
{
    m_sessions.append(session);
    Q_EMIT changed();
}

void OpenSessions::remove(PlaybackSession *session)
{
    // A disposed session calls this again from its destructor; the second call finds nothing and
    // stays silent.
    if (m_sessions.removeAll(session) > 0)
        Q_EMIT changed();
}
