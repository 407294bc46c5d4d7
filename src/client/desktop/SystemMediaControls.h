#pragma once

#include <QObject>

#include <functional>
#include <memory>

class NowPlaying;
class QWindow;

// The system's media controls over `nowPlaying`, for the platform built for: MPRIS on Linux,
// the System Media Transport Controls of `window` on Windows. `raise` brings the window up,
// `quit` runs the window's close.
std::unique_ptr<QObject> createSystemMediaControls(NowPlaying &nowPlaying, QWindow *window, std::function<void()> raise,
                                                   std::function<void()> quit);
