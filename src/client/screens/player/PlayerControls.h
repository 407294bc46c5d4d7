#pragma once

#include "playback/PlaybackSession.h"
#include "playback/Player.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

// The controls of the player view over a playback session: play/pause, the position and
// its text, seeking and closing. The embedded view and the full-screen page share it.
class PlayerControls : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(PlaybackSession *session READ session WRITE setSession NOTIFY sessionChanged)
    Q_PROPERTY(bool playing READ playing NOTIFY stateChanged)
    Q_PROPERTY(bool buffering READ buffering NOTIFY stateChanged)
    Q_PROPERTY(qreal progress READ progress NOTIFY stateChanged)
    Q_PROPERTY(QString positionText READ positionText NOTIFY stateChanged)
    Q_PROPERTY(QString title READ title NOTIFY stateChanged)

public:
    explicit PlayerControls(QObject *parent = nullptr);

    PlaybackSession *session() const { return m_session; }
    void setSession(PlaybackSession *session);
    bool playing() const;
    bool buffering() const;
    qreal progress() const;
    QString positionText() const;
    QString title() const;

    // "03:07" below an hour, "1:02:05" from an hour on; microseconds in.
    static QString timeText(qint64 microseconds);

    Q_INVOKABLE void togglePlayPause();
    // Seeks to a fraction of the duration.
    Q_INVOKABLE void seekTo(qreal fraction);
    // Seeks by whole seconds from the position (the arrow keys).
    Q_INVOKABLE void seekBy(int seconds);
    // Ends playback; the media area shows the cover again.
    Q_INVOKABLE void close();

Q_SIGNALS:
    void sessionChanged();
    void stateChanged();

private:
    void attachPlayer();

    QPointer<PlaybackSession> m_session;
    QPointer<Player> m_player;
    QMetaObject::Connection m_sessionConnection;
};
