/*
 * Decides when the player's controls show, from one single-shot timer and the visible and playing
 * flags. Activity, the pointer leaving and a toggle to visible restart the timer, whose end hides
 * the controls only during playback.
 */
#include "screens/player/ControlsVisibility.h"

ControlsVisibility::ControlsVisibility(QObject *parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(DefaultHideDelayMs);
    connect(&m_timer, &QTimer::timeout, this, &ControlsVisibility::hideTimerFired);
    m_timer.start();
}

void ControlsVisibility::setPlaying(bool playing)
{
    if (m_playing == playing)
        return;
    // The timer is left alone: a change of playing neither shows the controls nor restarts the
    // countdown.
    m_playing = playing;
    Q_EMIT playingChanged();
}

void ControlsVisibility::setHideDelay(int milliseconds)
{
    if (m_timer.interval() == milliseconds)
        return;
    // A running timer starts over with the new interval.
    m_timer.setInterval(milliseconds);
    Q_EMIT hideDelayChanged();
}

void ControlsVisibility::activity()
{
    setVisible(true);
    m_timer.start();
}

void ControlsVisibility::pointerLeft()
{
    m_timer.start();
}

void ControlsVisibility::toggle()
{
    setVisible(!m_visible);
    if (m_visible)
        m_timer.start();
}

void ControlsVisibility::hideTimerFired()
{
    m_timer.stop();
    if (m_playing)
        setVisible(false);
}

void ControlsVisibility::setVisible(bool visible)
{
    if (m_visible == visible)
        return;
    m_visible = visible;
    Q_EMIT visibleChanged();
}
