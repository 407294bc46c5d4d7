// The frame after leaving a title screen while its video plays: the session's stop pauses
// and disposes of the player, then the page goes, its video surface with it, while libmpv
// may still be closing the player's video output. Prints the median time of that frame
// (the window's first frame once the page is gone; the UI thread waits for it), over
// several rounds, with the surface handed its retirement by its view (as PlayerView does)
// and, for comparison, going with the page at once.
//
// Run by hand under Xvfb, once per renderer:
//   xvfb-run -a -s "-screen 0 1280x720x24" build/bin/surface_release_bench [rounds]
//   QT_QUICK_BACKEND=software xvfb-run -a -s "-screen 0 1280x720x24" build/bin/surface_release_bench

#include "playback/MpvVideoItem.h"
#include "playback/Player.h"
#include "platform/RenderingBackend.h"
#include "support/TestMedia.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickView>
#include <QTemporaryDir>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

bool runUntil(const std::function<bool()> &done, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One round: a page holding a surface that plays the clip; the player stops and the page
// goes. The time of the window's next frame, in milliseconds; negative when a step failed.
double leaveOnce(QQuickView &view, const QString &clip, bool retire)
{
    auto *page = new QQuickItem(view.contentItem());
    page->setSize(view.size());
    auto *surface = new MpvVideoItem(page);
    surface->setSize(view.size());
    auto *player = new Player({QString(), {{"vo", "null"}, {"ao", "null"}}});
    surface->setPlayer(player);
    if (!runUntil([&] { return surface->isReady(); }, 5000))
        return -1;
    player->open(QUrl::fromLocalFile(clip));
    player->play();
    if (!runUntil([&] { return player->position() > 1'000'000; }, 10000))
        return -1;

    player->pause();
    player->dispose();
    delete player;
    const QPointer<MpvVideoItem> kept(surface);
    if (retire)
        surface->retire();
    QElapsedTimer stopwatch;
    stopwatch.start();
    delete page;
    view.grabWindow();
    const double frameMs = double(stopwatch.nsecsElapsed()) / 1e6;
    // The next round starts with nothing of this one left.
    if (!runUntil([&] { return kept.isNull(); }, 3000))
        return -1;
    return frameMs;
}

}

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QQuickWindow::setGraphicsApi(RenderingBackend::choose());
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 15;

    QTemporaryDir dir;
    const QString clip = makeTestClip(QDir(dir.path()), 30);
    if (clip.isEmpty()) {
        std::fprintf(stderr, "ffmpeg could not make the clip\n");
        return 1;
    }
    QQuickView view;
    view.resize(640, 360);
    view.show();
    if (!runUntil([&] { return view.isExposed(); }, 5000))
        return 1;

    std::printf("renderer: %s, %d rounds\n",
                view.rendererInterface()->graphicsApi() == QSGRendererInterface::Software ? "software" : "OpenGL", rounds);
    for (const bool retire : {false, true}) {
        std::vector<double> frames;
        for (int round = 0; round < rounds; ++round) {
            const double ms = leaveOnce(view, clip, retire);
            if (ms < 0) {
                std::fprintf(stderr, "a round failed\n");
                return 1;
            }
            frames.push_back(ms);
        }
        std::printf("%-36s median %7.1f ms   (min %.1f, max %.1f)\n",
                    retire ? "surface retired by its view" : "surface going with the page", median(frames),
                    *std::min_element(frames.begin(), frames.end()), *std::max_element(frames.begin(), frames.end()));
    }
    return 0;
}
