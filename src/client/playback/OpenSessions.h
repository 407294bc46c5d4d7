#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class PlaybackSession;

// The playback sessions of the open title screens, oldest first. The newest belongs to the
// title screen on top, the one a user sees and hears; the system's media controls follow it.
class OpenSessions : public QObject
{
    Q_OBJECT

public:
    static OpenSessions &instance();

    QList<PlaybackSession *> all() const;
    PlaybackSession *newest() const;

    // By PlaybackSession: it opened, or it was disposed of or destroyed.
    void add(PlaybackSession *session);
    void remove(PlaybackSession *session);

Q_SIGNALS:
    void changed();

private:
    QList<QPointer<PlaybackSession>> m_sessions;
};
