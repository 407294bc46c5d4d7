/*
 * Picks the media controls at compile time and returns them as a plain QObject, which the caller
 * owns: destroying it withdraws them from the system.
 */
#include "desktop/SystemMediaControls.h"

#ifdef Q_OS_WIN
#include "desktop/SmtcMediaControls.h"
#else
#include "desktop/MprisService.h"
#endif

std::unique_ptr<QObject> createSystemMediaControls(NowPlaying &nowPlaying, QWindow *window, std::function<void()> raise,
                                                   std::function<void()> quit)
{
#ifdef Q_OS_WIN
    Q_UNUSED(raise);
    Q_UNUSED(quit);
    return std::make_unique<SmtcMediaControls>(nowPlaying, window);
#else
    Q_UNUSED(window);
    return std::make_unique<MprisService>(nowPlaying, std::move(raise), std::move(quit));
#endif
}
