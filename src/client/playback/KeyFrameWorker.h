#pragma once

#include "playback/KeyFrameCache.h"
#include "playback/KeyFrameDecoder.h"

#include <QHash>
#include <QMap>
#include <QMutex>
#include <QObject>

#include <atomic>
#include <memory>
#include <optional>

// The seek preview's side on its own thread: decodes the latest requested time of the
// current source, answers from the episode's cache when the key frame is already there, and
// reports every answer by `finished`. setSource, post and cancel may be called from any
// thread; the decoding runs in this object's thread.
class KeyFrameWorker : public QObject
{
    Q_OBJECT

public:
    explicit KeyFrameWorker(qsizetype cacheBound = KeyFrameCache::DefaultByteBound);
    ~KeyFrameWorker() override;

    // A new source (`generation` tells it apart): a new decoder, and a decode of the old
    // source still running gives up. The cache starts afresh unless `episode` and `width`
    // stay the same (the same file from a new address). An empty URL decodes nothing.
    void setSource(const QString &episode, const QString &url, const QMap<QString, QString> &headers, int width,
                   quint64 generation);
    // Asks for the frame at `time`; a request not yet started is replaced by the next one.
    void post(qint64 time);
    // Ends the current decode and every later one: the thread is about to stop.
    void cancel();
    // How many frames were decoded (not answered from the cache) so far.
    int decodes() const { return m_decodes.load(); }

Q_SIGNALS:
    void finished(quint64 generation, qint64 requested, const KeyFrameResult &result);

private:
    void run();
    void schedule(); // with m_mutex held
    KeyFrameResult answer(qint64 time);

    struct Source
    {
        QString episode;
        QString url;
        QMap<QString, QString> headers;
        int width = 0;
        quint64 generation = 0;
    };

    QMutex m_mutex;
    // Guarded by m_mutex.
    Source m_source;
    std::optional<qint64> m_pending;
    bool m_scheduled = false;
    bool m_cancelled = false;
    std::unique_ptr<KeyFrameDecoder> m_decoder; // replaced under the mutex, used outside it
    quint64 m_decoderGeneration = 0;

    // Worker thread only.
    KeyFrameCache m_cache;
    QString m_cacheEpisode;
    int m_cacheWidth = 0;
    // Index key-frame time -> decoded key-frame time, where the two differ (an index that
    // counts in decoding order).
    QHash<qint64, qint64> m_keyAliases;
    std::atomic<int> m_decodes{0};
};
