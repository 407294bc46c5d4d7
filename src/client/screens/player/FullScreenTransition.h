#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QRect>
#include <QtQml/qqmlregistration.h>

// The window operations of the full-screen player page. Entering remembers whether the
// window was maximised and where it was, unmaximises it (with a short settle) and turns
// full screen on, on the screen the window is on. Leaving, once, hides the window while
// full screen ends and the remembered bounds (or the maximised state) come back, then shows
// it again. Bounds are the window's own device-independent geometry, so they hold on any
// pixel ratio.
class FullScreenTransition : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY windowChanged)

public:
    static constexpr int UnmaximiseSettleMs = 50;
    static constexpr int RestoreSettleMs = 50;
    static constexpr int ShowAgainMs = 100;

    explicit FullScreenTransition(QObject *parent = nullptr);
    // Leaves full screen if it was entered and not yet left.
    ~FullScreenTransition() override;

    QQuickWindow *window() const { return m_window; }
    void setWindow(QQuickWindow *window);

    Q_INVOKABLE void enter();
    // Runs once; later calls and the destructor do nothing more.
    Q_INVOKABLE void leave();

Q_SIGNALS:
    void windowChanged();

private:
    QCoro::Task<> runEnter();
    static QCoro::Task<> runLeave(QPointer<QWindow> window, bool wasMaximised, QRect bounds);

    QPointer<QQuickWindow> m_window;
    bool m_entered = false;
    bool m_left = false;
    bool m_wasMaximised = false;
    QRect m_bounds;
};
