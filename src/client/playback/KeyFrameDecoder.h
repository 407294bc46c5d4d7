#pragma once

#include "playback/KeyFrame.h"

#include <QMap>
#include <QString>

#include <atomic>
#include <optional>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

// Decodes the key frame at or before a time of one media file or URL with FFmpeg, scaled to
// a given width at the source's display aspect. Opens the input on first use and keeps it
// open, so later requests on the same episode reuse the connection and the container index.
//
// Not thread-safe except for cancel(): one thread decodes, any thread may cancel. Never throws;
// failures come back as a KeyFrameResult error.
class KeyFrameDecoder
{
public:
    // `headers` go with every HTTP request (the engine's asset tag); `width` is in pixels.
    KeyFrameDecoder(QString url, QMap<QString, QString> headers, int width);
    ~KeyFrameDecoder();
    KeyFrameDecoder(const KeyFrameDecoder &) = delete;
    KeyFrameDecoder &operator=(const KeyFrameDecoder &) = delete;

    // The key frame at or before `time` (clamped to the media's duration); before the first
    // key frame, the first one.
    KeyFrameResult decode(qint64 time);
    // The time of the key frame at or before `time` as the container's index knows it,
    // without reading anything; none before the input is open or without an index entry.
    std::optional<qint64> indexedKeyFrame(qint64 time) const;
    // Makes a decode in progress (and every later one) give up with Error::Cancelled.
    void cancel() { m_cancelled = true; }

    // A network read that stalls this long fails the request.
    static constexpr int ReadTimeoutMs = 5000;

private:
    KeyFrameResult open();
    void close();
    KeyFrameResult decodeAfterSeek();
    KeyFrameResult scaled(const AVFrame *frame, qint64 fallbackPts);
    qint64 startTime() const;
    qint64 toStreamTime(qint64 time) const;
    qint64 fromStreamTime(qint64 pts) const;
    static int interrupted(void *self);

    const QString m_url;
    const QMap<QString, QString> m_headers;
    const int m_width;
    std::atomic<bool> m_cancelled{false};

    AVFormatContext *m_format = nullptr;
    AVCodecContext *m_codec = nullptr;
    AVPacket *m_packet = nullptr;
    AVFrame *m_frame = nullptr;
    SwsContext *m_scaler = nullptr;
    int m_stream = -1;
};
