/*
 * Passes preview requests from the UI thread to a decoding worker and publishes the frames that
 * come back. Each change of source or width raises m_generation, which the worker returns with its
 * result, so late answers to an older setup are recognised. m_latest is the time last asked for,
 * or -1 when no frame is wanted.
 */
#include "playback/SeekPreview.h"

#include "playback/KeyFrameWorker.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSeekPreview, "quillora.preview")

SeekPreview::SeekPreview(qsizetype cacheBound, QObject *parent)
    : QObject(parent)
    , m_worker(new KeyFrameWorker(cacheBound))
{
    m_thread.setObjectName(QStringLiteral("SeekPreview"));
    // The worker is created without a parent because Qt can't move a parented object to another
    // thread; the destructor deletes it by hand.
    m_worker->moveToThread(&m_thread);
    connect(m_worker, &KeyFrameWorker::finished, this, &SeekPreview::onFinished, Qt::QueuedConnection);
}

SeekPreview::~SeekPreview()
{
    // The order matters: cancel first, then wait for the thread to end, and only then delete the
    // worker that ran on it.
    m_worker->cancel();
    m_thread.quit();
    m_thread.wait();
    delete m_worker;
}

void SeekPreview::setSource(const QString &episode, const QUrl &url, const QMap<QString, QString> &headers)
{
    const bool sameEpisode = episode == m_episode && !m_url.isEmpty();
    if (sameEpisode && url == m_url && headers == m_headers)
        return;
    m_url = url;
    m_headers = headers;
    if (!sameEpisode) {
        m_episode = episode;
        m_errorLogged = false;
        dismiss();
    }
    // A reconnected episode may come from a new engine port: the decoder follows, the
    // episode's frames stay.
    applySource();
}

// The emptied URL makes the next setSource count as a new episode, even under the same name.
void SeekPreview::clear()
{
    m_episode.clear();
    m_url.clear();
    m_headers.clear();
    dismiss();
    applySource();
}

void SeekPreview::setFrameWidth(int pixels)
{
    if (pixels <= 0 || pixels == m_width)
        return;
    m_width = pixels;
    applySource();
}

void SeekPreview::applySource()
{
    ++m_generation;
    m_latest = -1;
    m_worker->setSource(m_episode, m_url.isLocalFile() ? m_url.toLocalFile() : m_url.toString(QUrl::FullyEncoded), m_headers,
                        m_width, m_generation);
}

void SeekPreview::request(qint64 time)
{
    if (m_url.isEmpty())
        return;
    if (!m_thread.isRunning())
        m_thread.start(QThread::LowPriority);
    m_latest = time;
    m_worker->post(time);
}

void SeekPreview::dismiss()
{
    m_latest = -1;
    if (m_frame.image.isNull())
        return;
    m_frame = {};
    Q_EMIT frameChanged();
}

int SeekPreview::decodes() const
{
    return m_worker->decodes();
}

void SeekPreview::onFinished(quint64 generation, qint64 requested, const KeyFrameResult &result)
{
    if (generation != m_generation)
        return;
    Q_EMIT answered(requested, result.ok());
    if (m_latest < 0)
        return; // dismissed meanwhile
    // A frame is shown even if a newer time has been asked for since, so the card keeps up with a
    // moving pointer.
    if (result.ok()) {
        m_frame = result.frame;
        Q_EMIT frameChanged();
        return;
    }
    if (result.error == KeyFrameResult::Error::Cancelled)
        return;
    if (!m_errorLogged) {
        m_errorLogged = true;
        qCWarning(lcSeekPreview) << "no preview frame for this episode:" << result.message;
    }
    // A failure for an older time leaves the shown frame alone; only the latest one clears it.
    if (requested == m_latest)
        dismiss();
}
