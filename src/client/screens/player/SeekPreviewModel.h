#pragma once

#include "playback/PlaybackSession.h"
#include "screens/player/SeekPreviewRules.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class Player;

// The progress bar's preview card over a playback session: where the card goes, the time
// and the frame under the pointer (or the dragged thumb, or the target of a keyboard
// seek), and the intro segment of the bar.
class SeekPreviewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(PlaybackSession *session READ session WRITE setSession NOTIFY sessionChanged)
    Q_PROPERTY(double devicePixelRatio READ devicePixelRatio WRITE setDevicePixelRatio NOTIFY sessionChanged)
    Q_PROPERTY(bool active READ active NOTIFY pointChanged)
    Q_PROPERTY(double fraction READ fraction NOTIFY pointChanged)
    Q_PROPERTY(QString timeText READ timeText NOTIFY pointChanged)
    Q_PROPERTY(bool inIntro READ inIntro NOTIFY pointChanged)
    Q_PROPERTY(QImage frame READ frame NOTIFY frameChanged)
    Q_PROPERTY(bool hasFrame READ hasFrame NOTIFY frameChanged)
    // The frame's height in logical pixels, at the width of the card's frame area.
    Q_PROPERTY(double frameHeight READ frameHeight NOTIFY frameChanged)
    Q_PROPERTY(bool hasIntro READ hasIntro NOTIFY introChanged)
    Q_PROPERTY(double introStart READ introStart NOTIFY introChanged)
    Q_PROPERTY(double introEnd READ introEnd NOTIFY introChanged)

public:
    explicit SeekPreviewModel(QObject *parent = nullptr);

    PlaybackSession *session() const { return m_session; }
    void setSession(PlaybackSession *session);
    double devicePixelRatio() const { return m_devicePixelRatio; }
    void setDevicePixelRatio(double ratio);

    bool active() const { return m_active; }
    double fraction() const { return m_fraction; }
    QString timeText() const;
    bool inIntro() const;
    QImage frame() const;
    bool hasFrame() const;
    double frameHeight() const;
    bool hasIntro() const { return !m_intro.isEmpty(); }
    double introStart() const { return m_intro.start; }
    double introEnd() const { return m_intro.end; }

    // The card shows the moment at `fraction` of the bar and asks for its frame.
    Q_INVOKABLE void show(double fraction);
    Q_INVOKABLE void hide();
    Q_INVOKABLE double cardX(double pointerX, double cardWidth, double areaWidth) const
    {
        return SeekPreviewRules::cardX(pointerX, cardWidth, areaWidth);
    }
    Q_INVOKABLE double pointerFraction(double x, double trackX, double trackWidth) const
    {
        return SeekPreviewRules::pointerFraction(x, trackX, trackWidth);
    }

Q_SIGNALS:
    void sessionChanged();
    void pointChanged();
    void frameChanged();
    void introChanged();

private:
    void attachPlayer();
    void updateIntro();
    qint64 duration() const;
    SeekPreview *preview() const;

    QPointer<PlaybackSession> m_session;
    QPointer<Player> m_player;
    QMetaObject::Connection m_sessionConnection;
    QMetaObject::Connection m_durationConnection;
    QMetaObject::Connection m_frameConnection;
    double m_devicePixelRatio = 1;
    bool m_active = false;
    double m_fraction = 0;
    SeekPreviewRules::Segment m_intro;
};
