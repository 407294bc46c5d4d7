// Click-to-first-frame and seek latency of playback on the local setup: a seeded real
// backend, the real engine started through the runner exports, and libmpv with video and
// audio output off. Prints medians; run it by hand (bin/playback_bench).
//
// The steps of a whole start are read from the debug lines the session and the engine
// controller write ("... in N ms"), so they are the figures of the real start, overlaps
// included.

#include "AwaitTask.h"
#include "PlaybackFixture.h"

#include "playback/MpvProperties.h"
#include "playback/Player.h"
#include "playback/PlayerSetup.h"
#include "services/CloudFunctionsClient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMap>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <functional>

namespace {

constexpr int Runs = 10;
constexpr int SeekRuns = 20;
constexpr qint64 Second = 1'000'000;

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void report(const char *what, const QList<double> &milliseconds)
{
    std::printf("%-58s median %8.1f ms   (min %.1f, max %.1f, n=%lld)\n", what, median(milliseconds),
                *std::min_element(milliseconds.begin(), milliseconds.end()),
                *std::max_element(milliseconds.begin(), milliseconds.end()), qlonglong(milliseconds.size()));
    std::fflush(stdout);
}

// Milliseconds from `begin` until the player reports its first position.
double untilFirstPosition(Player &player, const std::function<void()> &begin)
{
    bool reported = false;
    const auto connection = QObject::connect(&player, &Player::positionChanged, [&] { reported = true; });
    QElapsedTimer clock;
    clock.start();
    begin();
    waitUntil([&] { return reported; }, 20000, "a position");
    QObject::disconnect(connection);
    return clock.nsecsElapsed() / 1e6;
}

// The steps of a start, by the beginning of their debug line.
constexpr std::pair<const char *, const char *> Steps[] = {
    {"start: the previous playback stopped", "  stop of the previous episode + settle"},
    {"the engine ended", "    of which: the engine's end (before the settle)"},
    {"start: access granted", "  backend: playback access"},
    {"start: secure data received", "  backend: challenge + secure data"},
    {"the runner's start call returned", "  engine start: the runner's start call"},
    {"the engine listens on port", "  engine start: readiness probes"},
    {"the engine took its configuration", "  engine configuration"},
    {"start: the player was created", "  player created and configured"},
};

// Collects the step lines of the current run; other messages go to the usual output.
struct StepLog
{
    static inline QMap<QString, double> current;
    static inline QElapsedTimer runClock;
    static inline double playerCreatedAt = 0;  // ms into the run
    static inline QtMessageHandler previous = nullptr;

    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        static const QRegularExpression duration(QStringLiteral(" in (\\d+) ms"));
        if (type == QtDebugMsg) {
            const auto found = duration.match(message);
            for (const auto &[line, name] : Steps) {
                if (found.hasMatch() && message.startsWith(QLatin1String(line)))
                    current[QLatin1String(line)] += found.captured(1).toDouble();
            }
            if (message.startsWith(QLatin1String("start: the player was created")))
                playerCreatedAt = runClock.nsecsElapsed() / 1e6;
            return;
        }
        previous(type, context, message);
    }
};

std::unique_ptr<Player> silentPlayer()
{
    auto player = PlayerSetup::createConfiguredPlayer(QStringLiteral("bench"));
    player->setPropertyText(MpvProperties::Vo, QStringLiteral("null"));
    player->setPropertyText(MpvProperties::Ao, QStringLiteral("null"));
    return player;
}

QJsonObject secureData(CloudFunctionsClient &functions, const QString &key)
{
    awaitTask(functions.signedCall(QStringLiteral("requestPlaybackAccess")));
    const QString nonce = awaitTask(functions.signedCall(QStringLiteral("createPlaybackChallenge"))).toObject().value("nonce").toString();
    QJsonObject request;
    request.insert("movieId", PlaybackBackend::Code);
    request.insert("versionName", "Vietsub");
    request.insert("episodeKey", key);
    request.insert("type", "free");
    request.insert("nonce", nonce);
    return awaitTask(functions.signedCall(QStringLiteral("getSecureEpisodeData"), request)).toObject();
}

}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QLoggingCategory::setFilterRules(QStringLiteral("quillora.engine.debug=true\nquillora.playback.debug=true"));
    StepLog::previous = qInstallMessageHandler(&StepLog::handle);
    PlaybackBackend fixture;
    // A VIP account: ten starts would use up a free account's seven daily views.
    Viewer viewer(fixture, fixture.addAccount({QStringLiteral("--vip")}));
    PlaybackSession &session = *viewer.session;

    // Whole start: episodes 2 and 3 alternate, so each start fetches new data and
    // reconfigures the engine, as an episode switch does.
    QList<double> whole, openToPosition, untilPlaying;
    QMap<QString, QList<double>> steps;
    for (int run = 0; run < Runs; ++run) {
        StepLog::current.clear();
        bool reported = false;
        double playingAt = 0;
        QMetaObject::Connection onPosition, onPlaying;
        QElapsedTimer clock;
        const auto onPlayer = QObject::connect(&session, &PlaybackSession::changed, [&] {
            if (session.player() && !onPosition) {
                onPosition = QObject::connect(session.player(), &Player::positionChanged, [&] { reported = true; });
                onPlaying = QObject::connect(session.player(), &Player::playingChanged, [&](bool playing) {
                    if (playing && playingAt == 0)
                        playingAt = clock.nsecsElapsed() / 1e6;
                });
            }
        });
        clock.start();
        StepLog::runClock.start();
        session.start(QStringLiteral("Tập %1").arg(2 + run % 2), QString::number(2 + run % 2), QStringLiteral("Vietsub"),
                      QStringLiteral("free"));
        waitUntil([&] { return reported; }, 20000, "the first position");
        whole.append(clock.nsecsElapsed() / 1e6);
        for (auto step = StepLog::current.cbegin(); step != StepLog::current.cend(); ++step)
            steps[step.key()].append(step.value());
        openToPosition.append(whole.last() - StepLog::playerCreatedAt);
        QObject::disconnect(onPlayer);
        QObject::disconnect(onPosition);
        waitUntil([&] { return !session.loading(); }, 20000, "the end of the start");
        waitUntil([&] { return playingAt > 0; }, 20000, "playing");
        untilPlaying.append(playingAt);
        QObject::disconnect(onPlaying);
        awaitTask(session.stop());  // the closed player, as after the close button
    }

    // The same parts one by one.
    CloudFunctionsClient &functions = viewer.installation.stack.functions;
    QList<double> backend, engineRestart, engineConfigure, mpvEngine, mpvDirect;
    QJsonObject data;
    for (int run = 0; run < Runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        data = secureData(functions, QStringLiteral("2"));
        backend.append(clock.nsecsElapsed() / 1e6);

        awaitTask(viewer.engine.stop());
        clock.restart();
        awaitTask(viewer.engine.configure(data.value("root_folder_id").toString(), data.value("sa_json_content").toString()));
        engineRestart.append(clock.nsecsElapsed() / 1e6);

        const QJsonObject other = secureData(functions, QStringLiteral("3"));  // other credentials: a real request
        clock.restart();
        awaitTask(viewer.engine.configure(other.value("root_folder_id").toString(), other.value("sa_json_content").toString()));
        engineConfigure.append(clock.nsecsElapsed() / 1e6);

        const QString path = other.value("sub_path").toString() + '/' + other.value("filename").toString();
        const StreamRecord record = viewer.engine.openStreamRecord(viewer.engine.streamUrl(path));
        auto throughEngine = silentPlayer();
        mpvEngine.append(untilFirstPosition(*throughEngine, [&] {
            throughEngine->open(QUrl(record.streamUrl), {{QStringLiteral("X-Asset-Tag"), record.assetTag}});
            throughEngine->play();
        }));
        throughEngine.reset();

        auto direct = silentPlayer();
        const QString file = fixture.backend.dataDir() + "/storage/demo/clips/" + other.value("filename").toString();
        mpvDirect.append(untilFirstPosition(*direct, [&] {
            direct->open(QUrl::fromLocalFile(file));
            direct->play();
        }));
    }

    // Seeks to a part the player has not read yet: a fresh player on the long episode each
    // time (the replay reuses the engine), then a jump past its read-ahead.
    // A VIP account: seeks past one minute would use up a free account's views.
    Viewer vip(fixture, fixture.addAccount({QStringLiteral("--vip")}));
    QList<double> seeks, bufferedSeeks;
    for (int run = 0; run < SeekRuns; ++run) {
        vip.play(QStringLiteral("4"));
        Player *player = vip.session->player();
        waitUntil([&] { return player->position() > 0; }, 20000, "playback of the long episode");
        const qint64 target = (620 + run * 3) * Second;
        bool arrived = false;
        const auto connection = QObject::connect(player, &Player::positionChanged, [&](qint64 position) {
            arrived = arrived || position >= target - Second;
        });
        QElapsedTimer clock;
        clock.start();
        player->seek(target);
        waitUntil([&] { return arrived; }, 20000, "the seek target");
        seeks.append(clock.nsecsElapsed() / 1e6);
        QObject::disconnect(connection);

        // Then +10 s, as the right arrow key does, into the part already read.
        waitUntil([&] { return player->bufferedPosition() > player->position() + 15 * Second; }, 20000,
                  "the read-ahead past the next 10 s");
        const qint64 near = player->position() + 10 * Second;
        bool nearArrived = false;
        const auto nearConnection = QObject::connect(player, &Player::positionChanged, [&](qint64 position) {
            nearArrived = nearArrived || (position >= near - Second / 2 && position < near + Second);
        });
        clock.restart();
        player->seek(near);
        waitUntil([&] { return nearArrived; }, 20000, "the buffered seek target");
        bufferedSeeks.append(clock.nsecsElapsed() / 1e6);
        QObject::disconnect(nearConnection);
        awaitTask(vip.session->stop());
    }

    std::printf("\nplayback on the local setup (engine on loopback, backend on loopback)\n");
    report("start -> first position (new episode each time)", whole);
    for (const auto &[line, name] : Steps) {
        if (steps.contains(QLatin1String(line)))
            report(name, steps.value(QLatin1String(line)));
    }
    report("  libmpv open -> first position", openToPosition);
    report("start -> playing (the first frame moves)", untilPlaying);
    std::printf("\nthe same parts one by one\n");
    report("  backend: access + challenge + secure data", backend);
    report("  engine: restart + configure", engineRestart);
    report("  engine: configure a running engine", engineConfigure);
    report("  mpv: open through the engine -> first position", mpvEngine);
    report("direct: mpv opens the file from disk -> first position", mpvDirect);
    std::printf("%-58s %8.1f ms (goal <= 400)\n", "start overhead over the direct open (medians)", median(whole) - median(mpvDirect));
    report("seek past the read-ahead -> position there (goal <= 1000)", seeks);
    report("seek +10 s within the read-ahead -> position there", bufferedSeeks);
    return 0;
}
