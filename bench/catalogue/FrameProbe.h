#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QQuickWindow>
#include <QThread>

#include <atomic>

// Watches a window's frames on the thread that renders them, so the figures hold whichever
// render loop runs: the intervals between frames while collecting, the time from the start
// of a scene's synchronisation to its frame on screen, and the moment the first frame whose
// scene was synchronised after arm() went on screen. Owned by the window: it goes after the
// window has stopped rendering.
class FrameProbe : public QObject
{
public:
    explicit FrameProbe(QQuickWindow &window)
        : QObject(&window)
    {
        m_clock.start();
        connect(&window, &QQuickWindow::beforeSynchronizing, this, [this] { m_syncStartNs = m_clock.nsecsElapsed(); },
                Qt::DirectConnection);
        connect(&window, &QQuickWindow::afterSynchronizing, this, [this] {
            if (m_armed)
                m_syncedAfterArm = true;
        }, Qt::DirectConnection);
        connect(&window, &QQuickWindow::frameSwapped, this, [this] { swapped(); }, Qt::DirectConnection);
    }

    qint64 nowNs() const { return m_clock.nsecsElapsed(); }

    // From now on, waits for a frame showing the scene as it is now.
    void arm()
    {
        m_drawnNs = -1;
        m_syncedAfterArm = false;
        m_armed = true;
    }
    // When that frame went on screen (nowNs() scale), or -1.
    qint64 drawnNs() const { return m_drawnNs; }

    void setCollecting(bool collecting)
    {
        QMutexLocker lock(&m_mutex);
        m_collecting = collecting;
        m_lastSwapNs = -1;
    }
    QList<double> intervalsMs() const
    {
        QMutexLocker lock(&m_mutex);
        return m_intervalsMs;
    }
    QList<double> frameWorkMs() const
    {
        QMutexLocker lock(&m_mutex);
        return m_frameWorkMs;
    }
    // "threaded" when frames are drawn off the window's thread, else "basic"; empty before
    // the first frame.
    QString renderLoop() const
    {
        QMutexLocker lock(&m_mutex);
        return m_renderLoop;
    }

private:
    void swapped()
    {
        const qint64 now = m_clock.nsecsElapsed();
        if (m_armed && m_syncedAfterArm) {
            m_armed = false;
            m_drawnNs = now;
        }
        QMutexLocker lock(&m_mutex);
        if (m_renderLoop.isEmpty())
            m_renderLoop = QThread::currentThread() == thread() ? QStringLiteral("basic") : QStringLiteral("threaded");
        if (!m_collecting)
            return;
        if (m_lastSwapNs >= 0)
            m_intervalsMs << (now - m_lastSwapNs) / 1e6;
        m_frameWorkMs << (now - m_syncStartNs) / 1e6;
        m_lastSwapNs = now;
    }

    QElapsedTimer m_clock;
    std::atomic<bool> m_armed = false;
    std::atomic<bool> m_syncedAfterArm = false;
    std::atomic<qint64> m_drawnNs = -1;
    std::atomic<qint64> m_syncStartNs = 0;
    mutable QMutex m_mutex;
    bool m_collecting = false;
    qint64 m_lastSwapNs = -1;
    QList<double> m_intervalsMs;
    QList<double> m_frameWorkMs;
    QString m_renderLoop;
};
