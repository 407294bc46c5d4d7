#pragma once

#include <QObject>

#include <functional>

class NowPlaying;

// The client on the session bus as an MPRIS 2 media player ("org.mpris.MediaPlayer2.quillora"),
// so the desktop's media panel, the keyboard's media keys and playerctl reach the player.
// Without a session bus (a headless box) it logs once and the client goes on without it.
class MprisService : public QObject
{
    Q_OBJECT

public:
    MprisService(NowPlaying &nowPlaying, std::function<void()> raise, std::function<void()> quit,
                 QObject *parent = nullptr);
    ~MprisService() override;

private:
    QString m_serviceName;
};
