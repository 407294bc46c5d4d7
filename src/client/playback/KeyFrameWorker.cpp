/*
 * Callers on any thread leave a source and at most one wanted time under the mutex, then queue
 * run() on the object's own thread. run() takes them over, decodes with the mutex released and
 * loops until no time is waiting, so requests made during a decode collapse into the latest. Each
 * answer carries the generation it was made for, so a receiver can tell late ones apart.
 */
#include "playback/KeyFrameWorker.h"

#include <QMutexLocker>

KeyFrameWorker::KeyFrameWorker(qsizetype cacheBound) : m_cache(cacheBound)
{
}

KeyFrameWorker::~KeyFrameWorker() = default;

void KeyFrameWorker::setSource(const QString &episode, const QString &url, const QMap<QString, QString> &headers,
                               int width, quint64 generation)
{
    QMutexLocker lock(&m_mutex);
    m_source = {episode, url, headers, width, generation};
    // A time asked of the former source must not be answered from the new one.
    m_pending.reset();
    if (m_decoder && m_decoderGeneration != generation)
        m_decoder->cancel();
    // The worker swaps the decoder and lets go of another episode's frames now, not at the
    // next request.
    schedule();
}

void KeyFrameWorker::post(qint64 time)
{
    QMutexLocker lock(&m_mutex);
    if (m_cancelled)
        return;
    m_pending = time;
    schedule();
}

void KeyFrameWorker::schedule()
{
    // At most one run() is queued or active, so two never share the decoder.
    if (m_scheduled)
        return;
    m_scheduled = true;
    QMetaObject::invokeMethod(this, [this] { run(); }, Qt::QueuedConnection);
}

void KeyFrameWorker::cancel()
{
    QMutexLocker lock(&m_mutex);
    m_cancelled = true;
    m_pending.reset();
    if (m_decoder)
        m_decoder->cancel();
}

void KeyFrameWorker::run()
{
    for (;;) {
        qint64 time = 0;
        quint64 generation = 0;
        std::unique_ptr<KeyFrameDecoder> retired;
        {
            QMutexLocker lock(&m_mutex);
            generation = m_source.generation;
            if (m_decoderGeneration != generation) {
                retired = std::move(m_decoder);
                if (!m_source.url.isEmpty())
                    m_decoder = std::make_unique<KeyFrameDecoder>(m_source.url, m_source.headers, m_source.width);
                m_decoderGeneration = generation;
                if (m_source.episode != m_cacheEpisode || m_source.width != m_cacheWidth) {
                    m_cache.clear();
                    m_keyAliases.clear();
                    m_cacheEpisode = m_source.episode;
                    m_cacheWidth = m_source.width;
                }
            }
            if (!m_pending || m_cancelled || !m_decoder) {
                // Cleared under the same lock that found nothing to do: a post() after this point
                // queues a new run, and one before it would have been seen here.
                m_scheduled = false;
                m_pending.reset();
                return;
            }
            time = *m_pending;
            m_pending.reset();
        }
        retired.reset(); // closing a connection may take a moment: outside the lock
        Q_EMIT finished(generation, time, answer(time));
    }
}

KeyFrameResult KeyFrameWorker::answer(qint64 time)
{
    const std::optional<qint64> indexed = m_decoder->indexedKeyFrame(time);
    if (indexed) {
        if (std::optional<KeyFrame> cached = m_cache.find(m_keyAliases.value(*indexed, *indexed)))
            return {*cached, KeyFrameResult::Error::None, {}};
    }
    KeyFrameResult result = m_decoder->decode(time);
    ++m_decodes;
    if (result.ok()) {
        // The index may only be known after the first seek (a container reading it lazily).
        const std::optional<qint64> key = indexed ? indexed : m_decoder->indexedKeyFrame(time);
        // If the index says 2000000 but the frame decodes as 2080000, the frame is cached under
        // 2080000 and the alias leads there, so a later request that the index maps to 2000000 is
        // answered without decoding.
        if (key && *key != result.frame.time)
            m_keyAliases.insert(*key, result.frame.time);
        m_cache.insert(result.frame.time, result.frame);
    }
    return result;
}
