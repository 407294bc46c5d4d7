// Seek preview figures on a generated 1080p clip while libmpv plays it (video and audio
// output off): pointer at a new spot -> frame ready (new key frames, and key frames already
// decoded once), the longest stall of the UI thread while the pointer sweeps the bar, and
// the resident size after 200 previews. Prints medians; run it by hand
// (bin/seek_preview_bench [clip]); without a clip one is generated first.

#include "playback/Player.h"
#include "playback/PlayerSetup.h"
#include "playback/MpvProperties.h"
#include "playback/SeekPreview.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <clocale>
#include <cstdio>

namespace {

constexpr qint64 Second = 1'000'000;

double percentile(QList<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[std::min<qsizetype>(values.size() - 1, qsizetype(p * values.size()))];
}

void report(const char *what, const QList<double> &ms)
{
    std::printf("%-52s median %7.1f ms  p95 %7.1f  max %7.1f  (n=%lld)\n", what, percentile(ms, 0.5),
                percentile(ms, 0.95), *std::max_element(ms.begin(), ms.end()), qlonglong(ms.size()));
    std::fflush(stdout);
}

double residentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    return 0;
}

bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Milliseconds from asking for `time` until its frame is ready.
double previewLatency(SeekPreview &preview, qint64 time)
{
    bool answered = false;
    const auto connection = QObject::connect(&preview, &SeekPreview::answered,
                                             [&](qint64 requested, bool) { answered = answered || requested == time; });
    QElapsedTimer clock;
    clock.start();
    preview.request(time);
    waitFor([&] { return answered; }, 20000);
    QObject::disconnect(connection);
    return clock.nsecsElapsed() / 1e6;
}

}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QTemporaryDir dir;
    QString clip = argc > 1 ? QString::fromLocal8Bit(argv[1]) : dir.filePath("preview-1080p.mkv");
    constexpr int Minutes = 3;
    if (argc <= 1) {
        std::printf("generating a %d-minute 1080p clip...\n", Minutes);
        std::fflush(stdout);
        QProcess ffmpeg;
        ffmpeg.start("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                QStringLiteral("testsrc2=size=1920x1080:rate=24:duration=%1").arg(Minutes * 60),
                                "-c:v", "libx264", "-preset", "ultrafast", "-g", "96", "-keyint_min", "96",
                                "-sc_threshold", "0", clip});
        if (!ffmpeg.waitForFinished(-1) || ffmpeg.exitCode() != 0)
            return 1;
    }
    const qint64 duration = Minutes * 60 * Second;

    auto player = PlayerSetup::createConfiguredPlayer(QStringLiteral("bench"));
    player->setPropertyText(MpvProperties::Vo, QStringLiteral("null"));
    player->setPropertyText(MpvProperties::Ao, QStringLiteral("null"));
    player->open(QUrl::fromLocalFile(clip));
    player->play();
    waitFor([&] { return player->position() > 0; }, 20000);

    SeekPreview preview;
    preview.setSource(QStringLiteral("bench"), QUrl::fromLocalFile(clip), {});
    preview.request(0);
    waitFor([&] { return preview.hasFrame(); }, 20000);

    // New spots: each on a key frame not decoded before.
    QList<double> fresh, again;
    QList<qint64> spots;
    for (int i = 0; i < 40; ++i)
        spots.append((i * 37 % 45) * 4 * Second + 1500000);
    for (const qint64 spot : spots)
        fresh.append(previewLatency(preview, spot));
    for (const qint64 spot : spots)
        again.append(previewLatency(preview, spot + 500000));
    report("new spot -> frame (key frame not decoded before)", fresh);
    report("spot of a key frame decoded before -> frame", again);

    // The UI thread's gaps between 1 ms ticks for 10 s, without and then with a sweep over
    // the bar (one pointer move every 16 ms), side by side.
    const auto tickGaps = [&](bool sweeping) {
        QList<double> gaps;
        QElapsedTimer tick;
        tick.start();
        QTimer ticker;
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            gaps.append(tick.nsecsElapsed() / 1e6);
            tick.restart();
        });
        QTimer sweep;
        sweep.setInterval(16);
        int step = 0;
        QObject::connect(&sweep, &QTimer::timeout, [&] { preview.request((step++ * 173 % 1000) * duration / 1000); });
        ticker.start();
        if (sweeping)
            sweep.start();
        QElapsedTimer clock;
        clock.start();
        waitFor([&] { return clock.elapsed() > 10000; }, 20000);
        return gaps;
    };
    report("UI thread gaps between 1 ms ticks, no preview", tickGaps(false));
    report("UI thread gaps between 1 ms ticks, sweeping the bar", tickGaps(true));

    // 200 previews all over the episode, the player paused so that its own buffers do not
    // count.
    player->pause();
    waitFor([] { return false; }, 1000);
    const double residentBefore = residentMb();
    for (int i = 0; i < 200; ++i)
        previewLatency(preview, QRandomGenerator::global()->bounded(duration));
    std::printf("resident size: %.1f MB before, %.1f MB after 200 previews (frames decoded in all: %d)\n",
                residentBefore, residentMb(), preview.decodes());
    preview.clear();
    return 0;
}
