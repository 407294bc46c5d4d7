/*
 * Frees memory in stages once page changes have settled: engine garbage and unused components
 * first, then the window's resources, and finally the process's free memory.
 */
#include "screens/shell/MemoryRelief.h"

#include "platform/MemoryTuning.h"

#include <QQmlEngine>
#include <QQuickWindow>

MemoryRelief::MemoryRelief(QQmlEngine *engine, QObject *parent)
    : QObject(parent)
    , m_engine(engine)
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(SettleMs);
    connect(&m_settle, &QTimer::timeout, this, &MemoryRelief::release);
}

MemoryRelief *MemoryRelief::create(QQmlEngine *engine, QJSEngine *)
{
    return new MemoryRelief(engine);
}

void MemoryRelief::pageLeft(QQuickWindow *window)
{
    m_window = window;
    // Restarts a pending wait, so several quick page changes lead to one release.
    m_settle.start();
}

void MemoryRelief::release()
{
    m_engine->collectGarbage();
    m_engine->trimComponentCache();
    if (m_window)
        m_window->releaseResources();
    // Delayed because the scene graph may release its resources on the render thread, after the
    // call above has returned.
    QTimer::singleShot(RenderThreadMs, this, [] { MemoryTuning::releaseFreeMemory(); });
}
