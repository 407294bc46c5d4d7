#pragma once

#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

// Whether the player's controls are shown: activity shows them and restarts the hide
// timer; when the timer fires the controls hide only if the video is playing, so a paused
// video keeps its controls until the next activity.
class ControlsVisibility : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool visible READ visible NOTIFY visibleChanged)
    Q_PROPERTY(bool playing READ playing WRITE setPlaying NOTIFY playingChanged)
    Q_PROPERTY(int hideDelay READ hideDelay WRITE setHideDelay NOTIFY hideDelayChanged)

public:
    static constexpr int DefaultHideDelayMs = 4000;

    // The hide timer starts at creation.
    explicit ControlsVisibility(QObject *parent = nullptr);

    bool visible() const { return m_visible; }
    bool playing() const { return m_playing; }
    void setPlaying(bool playing);
    int hideDelay() const { return m_timer.interval(); }
    void setHideDelay(int milliseconds);
    bool hideTimerRunning() const { return m_timer.isActive(); }

    // The mouse moved over the video, or a key went down: show and restart the timer.
    Q_INVOKABLE void activity();
    // The mouse left the video: restart the timer only.
    Q_INVOKABLE void pointerLeft();
    // A click on the video: flip; shown again, the timer restarts.
    Q_INVOKABLE void toggle();
    // The hide timer's end.
    void hideTimerFired();

Q_SIGNALS:
    void visibleChanged();
    void playingChanged();
    void hideDelayChanged();

private:
    void setVisible(bool visible);

    QTimer m_timer;
    bool m_visible = true;
    bool m_playing = false;
};
