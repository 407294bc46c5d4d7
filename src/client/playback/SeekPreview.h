#pragma once

#include "playback/KeyFrame.h"
#include "playback/KeyFrameCache.h"

#include <QImage>
#include <QMap>
#include <QObject>
#include <QThread>
#include <QUrl>

class KeyFrameWorker;

// Frames for the progress bar's preview card: the key frame at or before a time of the
// episode being played, decoded from the same engine URL and headers as the player, on one
// worker thread of its own (started at the first request). Requests made while the pointer
// moves coalesce; frames are cached per episode. A failure leaves the card with the time
// alone and is logged once per episode.
//
// Lives on the UI thread; times are in microseconds.
class SeekPreview : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QImage frame READ frame NOTIFY frameChanged)
    Q_PROPERTY(bool hasFrame READ hasFrame NOTIFY frameChanged)

public:
    static constexpr int FrameWidth = 160; // logical pixels; times the device pixel ratio

    explicit SeekPreview(qsizetype cacheBound = KeyFrameCache::DefaultByteBound, QObject *parent = nullptr);
    ~SeekPreview() override;

    // The episode being played: `episode` names it, and a new name forgets the frames of
    // the last one (a reconnect of the same episode keeps them).
    void setSource(const QString &episode, const QUrl &url, const QMap<QString, QString> &headers);
    // The player closed: the frames are forgotten and nothing is decoded until a new source.
    void clear();
    // Frame width in pixels; a change forgets the cached frames.
    void setFrameWidth(int pixels);
    int frameWidth() const { return m_width; }

    // Shows the frame for `time` once decoded; only the latest pending request is decoded.
    Q_INVOKABLE void request(qint64 time);
    // The card went away: no frame until the next answer.
    Q_INVOKABLE void dismiss();

    QImage frame() const { return m_frame.image; }
    bool hasFrame() const { return !m_frame.image.isNull(); }
    // The key-frame time of the frame shown.
    qint64 frameTime() const { return m_frame.time; }
    // Frames decoded so far (the rest came from the cache).
    int decodes() const;

Q_SIGNALS:
    void frameChanged();
    // Every answer, for benchmarks and tests: the requested time and whether it gave a frame.
    void answered(qint64 requested, bool ok);

private:
    void onFinished(quint64 generation, qint64 requested, const KeyFrameResult &result);
    void applySource();

    QThread m_thread;
    KeyFrameWorker *m_worker = nullptr;
    QString m_episode;
    QUrl m_url;
    QMap<QString, QString> m_headers;
    int m_width = FrameWidth;
    quint64 m_generation = 0;
    qint64 m_latest = -1;
    bool m_errorLogged = false;
    KeyFrame m_frame;
};
