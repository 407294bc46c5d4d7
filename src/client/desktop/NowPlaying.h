#pragma once

#include "desktop/MediaControlsRules.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

#include <functional>

class PlaybackSession;
class Player;

// What the system's media controls show and do: the playing session's episode, state and
// position, and the commands of the on-screen controls, which take the same paths (the
// session's episode changes with their locks and progress saves, the player's controls).
// Without a playing session every command does nothing. Positions are in microseconds.
class NowPlaying : public QObject
{
    Q_OBJECT

public:
    // The cover art of a title code as a file on disk, or an empty string.
    using CoverArtFile = std::function<QString(const QString &titleCode)>;

    explicit NowPlaying(CoverArtFile coverArtFile, QObject *parent = nullptr);
    ~NowPlaying() override;

    // The session whose player the controls follow (nullptr: none plays).
    void follow(PlaybackSession *session);

    bool hasPlayer() const;
    MediaControlsRules::Status status() const;
    QString trackId() const;
    QString title() const;
    QString album() const;
    QString coverArtFile() const;
    qint64 length() const;
    qint64 position() const;
    double rate() const;
    double minimumRate() const;
    double maximumRate() const;
    double volume() const;  // 0 to 1
    bool canGoNext() const;
    bool canGoPrevious() const;

    void play();
    void pause();
    void playPause();
    void stop();
    void seekBy(qint64 offset);
    void setPosition(const QString &trackId, qint64 position);
    void next();
    void previous();
    void setRate(double rate);
    void setVolume(double volume);

Q_SIGNALS:
    // The status, the episode, its length or what can be done changed.
    void changed();
    void rateChanged();
    void volumeChanged();
    // The position jumped (a seek from anywhere, a resume, an intro skip).
    void seeked(qint64 position);

private:
    void followPlayer(Player *player);
    void onPosition(qint64 position);

    CoverArtFile m_coverArtFile;
    QPointer<PlaybackSession> m_session;
    QPointer<Player> m_player;
    QList<QMetaObject::Connection> m_connections;
    qint64 m_lastPosition = 0;
    QElapsedTimer m_sinceLastPosition;
};
