#pragma once

#include "desktop/MediaControlsRules.h"

#include <QObject>

#include <memory>

class NowPlaying;
class QWindow;

// Windows's System Media Transport Controls for one window: the media overlay and the
// keyboard's media keys show the playing episode and drive it through NowPlaying. The
// system raises its button events on a thread of its own; they run on the UI thread.
class SmtcMediaControls : public QObject
{
    Q_OBJECT

public:
    SmtcMediaControls(NowPlaying &nowPlaying, QWindow *window, QObject *parent = nullptr);
    ~SmtcMediaControls() override;

private:
    void update();
    void run(MediaControlsRules::Command command);

    struct Native;
    NowPlaying &m_nowPlaying;
    std::unique_ptr<Native> m_native;
};
