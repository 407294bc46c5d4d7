#include "screens/player/FullScreenTransition.h"

#include <QCoro/QCoroTimer>

#include <chrono>

using std::chrono::milliseconds;

FullScreenTransition::FullScreenTransition(QObject *parent)
    : QObject(parent)
{
}

FullScreenTransition::~FullScreenTransition()
{
    leave();
}

void FullScreenTransition::setWindow(QQuickWindow *window)
{
    if (m_window == window)
        return;
    m_window = window;
    Q_EMIT windowChanged();
}

void FullScreenTransition::enter()
{
    if (m_entered || !m_window)
        return;
    m_entered = true;
    m_wasMaximised = m_window->visibility() == QWindow::Maximized;
    m_bounds = m_window->geometry();
    runEnter();
}

QCoro::Task<> FullScreenTransition::runEnter()
{
    const QPointer<FullScreenTransition> self(this);
    if (m_wasMaximised) {
        m_window->showNormal();
        co_await QCoro::sleepFor(milliseconds(UnmaximiseSettleMs));
        if (!self || m_left || !m_window)
            co_return;
    }
    // Full screen goes to the screen the window is on: the window's own screen, which the
    // platform follows as the window moves.
    m_window->showFullScreen();
}

void FullScreenTransition::leave()
{
    if (!m_entered || m_left)
        return;
    m_left = true;
    runLeave(QPointer<QWindow>(m_window.data()), m_wasMaximised, m_bounds);
}

// Runs on after the page (and this object) went away; it holds only the window.
QCoro::Task<> FullScreenTransition::runLeave(QPointer<QWindow> window, bool wasMaximised, QRect bounds)
{
    if (!window)
        co_return;
    window->setOpacity(0);
    window->showNormal();
    co_await QCoro::sleepFor(milliseconds(RestoreSettleMs));
    if (!window)
        co_return;
    if (wasMaximised)
        window->showMaximized();
    else
        window->setGeometry(bounds);
    co_await QCoro::sleepFor(milliseconds(ShowAgainMs));
    if (window)
        window->setOpacity(1);
}
