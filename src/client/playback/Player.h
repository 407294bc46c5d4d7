#pragma once

#include "playback/MediaTrack.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <memory>
#include <optional>

struct mpv_handle;
struct mpv_event;

// Options fixed when the player is created (libmpv options set before initialisation).
struct PlayerOptions
{
    QString mediaTitle;
    // Name -> value; applied after the base options, so they win where they overlap.
    QList<std::pair<QString, QString>> creationOptions;
};

// One libmpv player: owns the mpv handle, drains its events on the thread it lives on
// whenever mpv wakes it, and turns them into typed values and error messages.
// Durations are in microseconds.
class Player : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool playing READ playing NOTIFY playingChanged)
    Q_PROPERTY(qint64 position READ position NOTIFY positionChanged)
    Q_PROPERTY(qint64 duration READ duration NOTIFY durationChanged)
    Q_PROPERTY(qint64 bufferedPosition READ bufferedPosition NOTIFY bufferedPositionChanged)
    Q_PROPERTY(double volume READ volume NOTIFY volumeChanged)
    Q_PROPERTY(double speed READ speed NOTIFY speedChanged)
    Q_PROPERTY(bool buffering READ buffering NOTIFY bufferingChanged)
    Q_PROPERTY(QString currentAudioId READ currentAudioId NOTIFY tracksChanged)
    Q_PROPERTY(QString currentSubtitleId READ currentSubtitleId NOTIFY tracksChanged)

public:
    // Throws std::runtime_error when libmpv cannot create or start the player.
    explicit Player(const PlayerOptions &options, QObject *parent = nullptr);
    ~Player() override;

    bool playing() const { return m_playing; }
    qint64 position() const { return m_position; }
    // Where playback is going: the target of a seek libmpv has not finished, else the position.
    // Seeks made one after another start from here, so three quick skips add up.
    qint64 targetPosition() const { return m_seekTarget.value_or(m_position); }
    qint64 duration() const { return m_duration; }
    qint64 bufferedPosition() const { return m_bufferedPosition; }
    double volume() const { return m_volume; }
    double speed() const { return m_speed; }
    bool buffering() const { return m_buffering; }
    // Whether the opened file has played a moment inside it (not only its start or its end).
    bool hasPlayed() const { return m_hasPlayed; }
    MediaTrackList videoTracks() const { return m_videoTracks; }
    MediaTrackList audioTracks() const { return m_audioTracks; }
    MediaTrackList subtitleTracks() const { return m_subtitleTracks; }
    QString currentAudioId() const { return m_currentAudioId; }
    QString currentSubtitleId() const { return m_currentSubtitleId; }

    // Sets a property from its text form; throws std::runtime_error when libmpv refuses.
    // For the set-up before `open`: it waits for libmpv's core.
    void setPropertyText(const QString &name, const QString &value);
    // Sets a property without waiting: while libmpv's core opens or seeks a stream it can be
    // busy for hundreds of milliseconds, and the UI thread must not wait for it. A refusal
    // is logged. The controls below all go this way.
    void setPropertyLater(const char *name, const QByteArray &value);
    // Opens a media item; every request for it carries the given HTTP headers.
    void open(const QUrl &url, const QMap<QString, QString> &httpHeaders = {});
    void play();
    void pause();
    void togglePlayPause();
    void seek(qint64 positionUs);
    void setVolume(double volume);  // 0 to 100
    void setSpeed(double speed);
    void selectAudioTrack(const QString &id);
    void selectSubtitleTrack(const QString &id);
    // Stops playback and releases the player; the object stays inert afterwards.
    void dispose();
    bool isDisposed() const { return !m_handle; }

    // The handle, shared with the video surface so it outlives the render context.
    std::shared_ptr<mpv_handle> handle() const { return m_handle; }

Q_SIGNALS:
    void playingChanged(bool playing);
    void positionChanged(qint64 position);
    void durationChanged(qint64 duration);
    void bufferedPositionChanged(qint64 position);
    void volumeChanged(double volume);
    void speedChanged(double speed);
    void bufferingChanged(bool buffering);
    void tracksChanged();
    void errorOccurred(const QString &message);
    // The handle is gone; a video surface drawing this player lets go of it.
    void disposed();

private:
    void drainEvents();
    void handleEvent(const mpv_event &event);
    void handlePropertyChange(const char *name, int format, void *data);
    void updateTracks(const struct mpv_node &list);
    void commandLater(std::initializer_list<QByteArray> arguments, uint64_t reply = 0);
    void emitPosition(qint64 position);
    void reportPosition();

    std::shared_ptr<mpv_handle> m_handle;
    bool m_playing = false;
    qint64 m_position = 0;
    std::optional<qint64> m_seekTarget;
    qint64 m_duration = 0;
    qint64 m_bufferedPosition = 0;
    double m_volume = 100;
    double m_speed = 1;
    bool m_buffering = false;
    bool m_hasPlayed = false;
    qint64 m_lastPositionReportMs = 0;
    qint64 m_reportedPosition = 0;
    MediaTrackList m_videoTracks;
    MediaTrackList m_audioTracks;
    MediaTrackList m_subtitleTracks;
    QString m_currentAudioId;
    QString m_currentSubtitleId;
};
