#pragma once

#include <QObject>
#include <QQuickWindow>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

// Gives back what a page left behind once the user has settled elsewhere: the script
// heap's garbage, compiled components no longer used, the scene graph's spare glyph and
// texture caches, and the allocator's free memory. Leaving several pages in a row
// releases once.
class MemoryRelief : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static constexpr int SettleMs = 1500;  // after the last page left
    static constexpr int RenderThreadMs = 500;  // for the render thread to drop its caches

    explicit MemoryRelief(QQmlEngine *engine, QObject *parent = nullptr);
    static MemoryRelief *create(QQmlEngine *engine, QJSEngine *);

    // A page (tab, title screen, search results) was left in `window`.
    Q_INVOKABLE void pageLeft(QQuickWindow *window);

private:
    void release();

    QQmlEngine *m_engine;
    QPointer<QQuickWindow> m_window;
    QTimer m_settle;
};
