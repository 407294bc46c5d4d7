#include "AwaitTask.h"
#include "PlaybackFixture.h"

#include "app/WindowCloseHandler.h"
#include "playback/Player.h"
#include "playback/SeekPreview.h"
#include "runner/EngineProcess.h"
#include "screens/title/TitleScreenModel.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <clocale>
#include <csignal>
#include <memory>

namespace {

const QString ConnectionLost = QStringLiteral("Mất kết nối với máy chủ");
constexpr qint64 Second = 1'000'000;
constexpr auto Code = PlaybackBackend::Code;
constexpr auto Password = PlaybackBackend::Password;

QStringList g_log;
QtMessageHandler g_previousHandler = nullptr;

void recordMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (QByteArray(context.category) == "quillora.playback")
        g_log.append(message);
    g_previousHandler(type, context, message);
}

}

// The playback session against a seeded real backend, the real engine started through the
// runner exports, and real libmpv.
class PlaybackEndToEndTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Viewer> viewer(const QStringList &accountOptions = {})
    {
        auto created = std::make_unique<Viewer>(*m_fixture, m_fixture->addAccount(accountOptions));
        m_fixture->proxy->clear();  // the sign-in's own calls
        return created;
    }

    // The day's confirmed views as the backend counts them.
    int backendViews(const QString &email)
    {
        const auto session = m_fixture->backend.signIn(email, QString::fromLatin1(Password));
        return m_fixture->backend.call("requestPlaybackAccess", {}, &session, true).result().value("viewsToday").toInt();
    }

    QStringList calls() const { return m_fixture->proxy->calls(); }

    // The position stored for the title, in seconds; -1 when none.
    static qint64 storedPosition(Viewer &viewer)
    {
        const auto progress = awaitTask(viewer.database.latestProgress(Code));
        return progress ? progress->value("last_position").toLongLong() : -1;
    }

    // Plays the long clip (700 s) until it has played a little from `from` seconds.
    static void playLongClip(Viewer &viewer, qint64 from = 0)
    {
        viewer.play("4", "Vietsub", from * Second);
        QVERIFY(viewer.session->started());
        QTRY_VERIFY_WITH_TIMEOUT(viewer.position() > from * Second, 5000);
    }

    // The title's screen for `viewer`, its sessions made as the viewer's own are.
    static std::unique_ptr<TitleScreenModel> openTitleScreen(Viewer &viewer)
    {
        TitleScreenServices services{&viewer.database, &viewer.installation.stack.bridge,
                                     viewer.installation.service.get(), {}, {}, {}};
        services.createSession = [&viewer](const MovieRow &title, QObject *parent) {
            return viewer.newSession(title, parent);
        };
        auto screen = std::make_unique<TitleScreenModel>(services);
        screen->open(*awaitTask(viewer.database.titleByCode(Code)), {});
        return screen;
    }

    // The engine dies under the player, which then reads beyond what it has buffered.
    static void breakStream(Viewer &viewer)
    {
        ::kill(pid_t(EngineProcess::instance().processId()), SIGKILL);
        viewer.session->player()->seek(650 * Second);
    }

    std::unique_ptr<PlaybackBackend> m_fixture;

private Q_SLOTS:
    void initTestCase()
    {
        std::setlocale(LC_NUMERIC, "C");
        g_previousHandler = qInstallMessageHandler(recordMessage);
        m_fixture = std::make_unique<PlaybackBackend>();
    }

    void cleanupTestCase() { qInstallMessageHandler(g_previousHandler); }

    void freeAccountPlaysWithItsTracksAndSavesProgress()
    {
        auto free = viewer();
        free->installation.playerSettings.setPreferredAudioLang("vie");
        free->play("1");
        QVERIFY(free->session->started());
        QCOMPARE(calls(), (QStringList{"requestPlaybackAccess", "createPlaybackChallenge", "getSecureEpisodeData"}));
        QVERIFY(free->engine.isConfigured());
        QVERIFY(free->engine.currentStreamRecord());
        Player *player = free->session->player();
        // Tracks of the clip: 1, 2 Chinese (EAC3, AAC), 3 Vietnamese AAC, 4 Japanese; subtitles 1 vie, 2 eng.
        QTRY_COMPARE_WITH_TIMEOUT(player->currentAudioId(), "3", 5000);
        QTRY_COMPARE(player->currentSubtitleId(), "1");
        QTRY_VERIFY_WITH_TIMEOUT(free->position() > Second, 5000);
        QVERIFY(free->session->skipIntroButtonVisible());  // intro until 5 s, no automatic skip

        player->seek(14 * Second);
        QTRY_VERIFY_WITH_TIMEOUT(free->position() > 15 * Second, 5000);
        QVERIFY(!free->session->skipIntroButtonVisible());
        awaitTask(free->session->stop());
        QVERIFY(!free->session->player());
        const auto progress = awaitTask(free->database.latestProgress(Code));
        QVERIFY(progress);
        QCOMPARE(progress->value("episode_label").toString(), "Tập 1");
        QCOMPARE(progress->value("version_id").toString(), "Vietsub");
        QVERIFY2(qAbs(progress->value("last_position").toLongLong() - 15) <= 1, qPrintable(progress->value("last_position").toString()));
        QVERIFY(!calls().contains("confirmView"));
        QVERIFY(free->messages.isEmpty());
    }

    // In a VIP-only version a free account may watch the first episode, as a free view.
    void freeAccountGetsOnlyTheFirstEpisodeOfAVipVersion()
    {
        auto free = viewer();
        free->play("1", "Thuyết Minh", 0, "vip");
        QVERIFY(free->session->started());
        QCOMPARE(calls(), (QStringList{"requestPlaybackAccess", "createPlaybackChallenge", "getSecureEpisodeData"}));
        QVERIFY(free->messages.isEmpty());

        m_fixture->proxy->clear();
        free->play("2", "Thuyết Minh", 0, "vip");
        QVERIFY(!free->session->started());
        QCOMPARE(calls(), (QStringList{"createPlaybackChallenge", "getSecureEpisodeData"}));
        QCOMPARE(free->messages.size(), 1);
    }

    void viewIsConfirmedOncePastOneMinute()
    {
        auto free = viewer();
        const QString email = free->installation.service->email();
        free->play("1");
        Player *player = free->session->player();
        QTRY_VERIFY_WITH_TIMEOUT(free->position() > 0, 5000);
        player->seek(50 * Second);
        QTRY_VERIFY_WITH_TIMEOUT(free->position() > 50 * Second, 5000);
        QVERIFY(!calls().contains("confirmView"));
        player->seek(61 * Second);
        QTRY_COMPARE_WITH_TIMEOUT(free->installation.service->viewsToday(), 1, 5000);
        player->seek(30 * Second);
        QTRY_VERIFY_WITH_TIMEOUT(free->position() < 40 * Second, 5000);
        player->seek(65 * Second);
        QTRY_VERIFY_WITH_TIMEOUT(free->position() > 65 * Second, 5000);
        QTest::qWait(500);
        QCOMPARE(calls().count("confirmView"), 1);
        QCOMPARE(free->installation.service->viewsToday(), 1);
        QCOMPARE(backendViews(email), 1);
    }

    void vipNeverAsksForAccessNorConfirms()
    {
        auto vip = viewer({"--vip"});
        QVERIFY(vip->installation.service->isVip());
        vip->play("1");
        QVERIFY(vip->session->started());
        QTRY_VERIFY_WITH_TIMEOUT(vip->position() > 0, 5000);
        vip->session->player()->seek(62 * Second);
        QTRY_VERIFY_WITH_TIMEOUT(vip->position() > 62 * Second, 5000);
        QTest::qWait(500);
        QCOMPARE(calls(), (QStringList{"createPlaybackChallenge", "getSecureEpisodeData"}));
        QCOMPARE(vip->installation.service->viewsToday(), 0);
    }

    void replayReusesTheSecureData()
    {
        auto free = viewer();
        free->play("2");
        const QString url = free->engine.currentStreamRecord()->streamUrl;
        awaitTask(free->session->stop());
        QVERIFY(free->engine.isConfigured());
        m_fixture->proxy->clear();
        free->play("2");
        QVERIFY(free->session->started());
        QCOMPARE(calls(), QStringList{"requestPlaybackAccess"});
        QCOMPARE(free->engine.currentStreamRecord()->streamUrl, url);
        QTRY_VERIFY_WITH_TIMEOUT(free->position() > 0, 5000);

        m_fixture->proxy->clear();
        free->play("3");  // another episode: new data
        QCOMPARE(calls(), (QStringList{"requestPlaybackAccess", "createPlaybackChallenge", "getSecureEpisodeData"}));
        QCOMPARE(free->session->episodeLabel(), "Tập 3");
    }

    void usedUpQuotaEndsInTheQuotaMessage()
    {
        auto free = viewer();
        const auto session = m_fixture->backend.signIn(free->installation.service->email(), Password);
        for (int view = 0; view < 7; ++view) {
            const QString token = m_fixture->backend.call("requestPlaybackAccess", {}, &session, true).result().value("viewToken").toString();
            QCOMPARE(m_fixture->backend.call("confirmView", {{"viewToken", token}}, &session, true).status, 200);
        }
        free->play("1");
        QCOMPARE(free->messages.size(), 1);
        QCOMPARE(free->messages.first().first,
                 "Bạn đã hết lượt xem miễn phí trong ngày (7/7).\nVui lòng nâng cấp VIP hoặc quay lại vào ngày mai.");
        QVERIFY(free->messages.first().second);
        QCOMPARE(calls(), QStringList{"requestPlaybackAccess"});
        QVERIFY(!free->session->player());
        QVERIFY(!free->session->loading());
        QVERIFY(!free->session->started());
        QVERIFY(!free->engine.currentStreamRecord());
        QCOMPARE(free->session->episodeLabel(), QString());
    }

    // Real failures of the stream at its start, as the user meets them: one message, a
    // clean stop, nothing retried.
    void brokenStreamEndsInTheMessage_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addRow("episode file missing: the engine answers 404") << "missing";
        QTest::addRow("file cut after its first kilobyte") << "truncated";
        QTest::addRow("file that is not a video") << "garbage";
        QTest::addRow("engine gone and not startable: connection refused") << "refused";
    }
    void brokenStreamEndsInTheMessage()
    {
        QFETCH(QString, fault);
        // Episode 3 is clip-2.mkv; the original is put back whatever happens.
        const QString file = m_fixture->backend.dataDir() + "/storage/demo/clips/clip-2.mkv";
        const QString kept = file + ".kept";
        QVERIFY(QFile::rename(file, kept));
        const auto restore = qScopeGuard([&] {
            QFile::remove(file);
            QFile::rename(kept, file);
        });
        QTemporaryDir bin;
        const QString executable = bin.filePath("engine");
        QVERIFY(QFile::link(StreamEngine::engineExecutablePath(), executable));
        auto vip = std::make_unique<Viewer>(*m_fixture, m_fixture->addAccount({"--vip"}), executable);
        if (fault == "truncated" || fault == "garbage") {
            QFile original(kept);
            QVERIFY(original.open(QIODevice::ReadOnly));
            QFile broken(file);
            QVERIFY(broken.open(QIODevice::WriteOnly));
            broken.write(fault == "truncated" ? original.read(1024) : QByteArray(64 * 1024, 'x'));
        } else if (fault == "refused") {
            if (const qint64 running = EngineProcess::instance().processId())
                ::kill(pid_t(running), SIGKILL);
            QVERIFY(QFile::remove(executable));
        }
        g_log.clear();

        vip->play("3");
        QTRY_COMPARE_WITH_TIMEOUT(vip->messages.size(), 1, 10000);
        QCOMPARE(vip->messages.first(), std::make_pair(ConnectionLost, true));
        QTRY_VERIFY_WITH_TIMEOUT(!vip->session->player(), 5000);
        QVERIFY(!vip->session->loading());
        QVERIFY(!vip->session->started());
        QVERIFY2(g_log.filter("Rớt luồng mạng").isEmpty(), qPrintable(g_log.join('\n')));
    }

    // The engine dies while the player still has to read: the stream is reopened after about
    // 2 s on a newly started engine, at the last position.
    void killedEngineIsReconnected()
    {
        auto vip = viewer({"--vip"});
        vip->play("4");
        QTRY_VERIFY_WITH_TIMEOUT(vip->position() > 0, 5000);
        // Deleted with its playback; a new player may reuse its address.
        const QPointer<Player> first = vip->session->player();
        const qint64 killed = EngineProcess::instance().processId();
        g_log.clear();
        ::kill(pid_t(killed), SIGKILL);
        first->seek(650 * Second);  // beyond what the player has read ahead

        QTRY_VERIFY_WITH_TIMEOUT(!g_log.isEmpty(), 15000);
        const QRegularExpression line(QStringLiteral("^⚡ Cảnh báo: Rớt luồng mạng. Tự động kết nối lại lần 1/3 sau (\\d+)ms...$"));
        const auto match = line.match(g_log.first());
        QVERIFY2(match.hasMatch(), qPrintable(g_log.first()));
        QVERIFY(match.captured(1).toInt() >= 2000 && match.captured(1).toInt() < 3000);
        const qint64 resumeAt = vip->session->lastPosition();

        QTRY_VERIFY_WITH_TIMEOUT(vip->session->player() && vip->session->player() != first && vip->session->started(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(vip->position() >= resumeAt - Second && vip->position() > 0, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(vip->session->reconnectAttempts(), 0, 5000);
        QVERIFY(vip->engine.isStarted());
        const qint64 restarted = EngineProcess::instance().processId();
        QVERIFY(restarted > 0 && restarted != killed);
        QVERIFY(vip->messages.isEmpty());
    }

    // The engine dies and the user seeks past what the player has read: the seek's reading
    // fails. Its position and the failure reach the session in either order; the reconnect
    // resumes at the seek's target both ways.
    void reconnectResumesAtTheSeek_data()
    {
        QTest::addColumn<bool>("failureFirst");
        QTest::addRow("the seek's position, then the failure") << false;
        QTest::addRow("the failure, then the seek's position") << true;
    }
    void reconnectResumesAtTheSeek()
    {
        QFETCH(bool, failureFirst);
        auto vip = viewer({"--vip"});
        vip->session->setReconnectBackoffUnit(std::chrono::milliseconds(250));
        playLongClip(*vip, 8);
        const QPointer<Player> first = vip->session->player();
        const auto engine = pid_t(EngineProcess::instance().processId());
        constexpr qint64 target = 650 * Second;
        if (failureFirst) {
            ::kill(engine, SIGKILL);
            first->seek(target);
            // As the player reports a failed read: before libmpv has told the seek's position.
            Q_EMIT first->errorOccurred(QStringLiteral("stream: Failed to read from the engine"));
        } else {
            ::kill(engine, SIGSTOP);  // the seek's reading waits, its position comes
            first->seek(target);
            QTRY_VERIFY_WITH_TIMEOUT(vip->session->lastPosition() >= target, 5000);
            ::kill(engine, SIGKILL);
        }
        QTRY_VERIFY_WITH_TIMEOUT(vip->session->player() && vip->session->player() != first && vip->session->started(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(vip->position() > 0, 10000);
        QVERIFY2(vip->position() >= target - Second && vip->position() < target + 10 * Second,
                 qPrintable(QString::number(vip->position())));
        QVERIFY(vip->messages.isEmpty());
    }

    // The episode's file goes away while it plays and the engine dies under the player:
    // every reopening fails, so three reconnects of growing delay, then the message and a stop.
    void persistentFailureGivesUpAfterThreeReconnects()
    {
        auto vip = viewer({"--vip"});
        playLongClip(*vip);
        const QString kept = m_fixture->longClip + ".kept";
        QVERIFY(QFile::rename(m_fixture->longClip, kept));
        const auto restore = qScopeGuard([&] { QFile::rename(kept, m_fixture->longClip); });
        g_log.clear();
        QElapsedTimer clock;
        clock.start();
        breakStream(*vip);
        QTRY_COMPARE_WITH_TIMEOUT(vip->messages.size(), 1, 40000);
        const qint64 elapsed = clock.elapsed();
        QCOMPARE(vip->messages.first(), std::make_pair(ConnectionLost, true));
        QCOMPARE(g_log.filter("Rớt luồng mạng").size(), 3);
        for (int attempt = 1; attempt <= 3; ++attempt)
            QVERIFY2(g_log.filter("Rớt luồng mạng").at(attempt - 1).contains(QStringLiteral("lần %1/3 sau").arg(attempt)),
                     qPrintable(g_log.join('\n')));
        QVERIFY2(elapsed >= 14000, qPrintable(QString::number(elapsed)));
        QTRY_VERIFY(!vip->session->player());
        QCOMPARE(vip->session->reconnectAttempts(), 0);
        QVERIFY(!vip->session->loading());
    }

    // Every way of leaving an episode keeps its position, also when the player was paused
    // (the 30-second timer saves only while playing).
    void pausedPositionIsKeptOnLeaving_data()
    {
        QTest::addColumn<QString>("leave");
        QTest::addRow("switch episode") << "switch";
        QTest::addRow("leave the title screen") << "dispose";
        QTest::addRow("close the window") << "close";
        QTest::addRow("close the window after a title opened and closed over it") << "close over";
    }
    void pausedPositionIsKeptOnLeaving()
    {
        QFETCH(QString, leave);
        auto vip = viewer({"--vip"});
        vip->play("1");  // 75 s
        Player *player = vip->session->player();
        player->seek(20 * Second);
        QTRY_VERIFY_WITH_TIMEOUT(vip->position() >= 20 * Second, 5000);
        player->pause();
        QTRY_VERIFY(!player->playing());
        QCOMPARE(storedPosition(*vip), -1);

        if (leave == "switch") {
            vip->session->playLabel("Tập 2");
            QTRY_COMPARE_WITH_TIMEOUT(vip->session->episodeLabel(), "Tập 2", 5000);
            // The switch runs on by itself; the viewer (its engine with it) goes only once it has
            // played, or its start would wait for an engine that is gone.
            QTRY_VERIFY_WITH_TIMEOUT(vip->session->started(), 10000);
        } else if (leave == "dispose") {
            vip->session->dispose();
        } else {
            if (leave == "close over") {
                const std::unique_ptr<PlaybackSession> over(vip->newSession(vip->session->title()));
                over->dispose();
            }
            QList<int> exitCodes;
            WindowCloseHandler closer(vip->engine, nullptr, QDir::tempPath(), [&](int code) { exitCodes.append(code); },
                                      &PlaybackSession::saveAllProgress);
            closer.handleClose();
            QTRY_COMPARE_WITH_TIMEOUT(exitCodes, QList<int>{0}, 5000);
            QVERIFY(!vip->engine.isStarted());
        }
        QTRY_COMPARE_WITH_TIMEOUT(storedPosition(*vip), 20, 3000);
    }

    // Closing the player or picking another episode while a reconnect waits calls the
    // reconnect off: no message, no second access request, no rebuilt player.
    void pendingReconnectIsCalledOff_data()
    {
        QTest::addColumn<bool>("pickAnother");
        QTest::addRow("player closed") << false;
        QTest::addRow("another episode picked") << true;
    }
    void pendingReconnectIsCalledOff()
    {
        QFETCH(bool, pickAnother);
        auto free = viewer();
        playLongClip(*free);
        g_log.clear();
        QElapsedTimer sinceError;
        sinceError.start();
        breakStream(*free);
        QTRY_COMPARE_WITH_TIMEOUT(g_log.filter("Rớt luồng mạng").size(), 1, 15000);
        const int delayMs =
            QRegularExpression(QStringLiteral("sau (\\d+)ms")).match(g_log.filter("Rớt luồng mạng").first()).captured(1).toInt();
        QVERIFY(delayMs >= 2000);
        m_fixture->proxy->clear();
        if (pickAnother) {
            free->play("3");
            QVERIFY(free->session->started());
        } else {
            awaitTask(free->session->stop());
        }
        Player *after = free->session->player();
        QTest::qWait(int(qMax<qint64>(0, delayMs - sinceError.elapsed())) + 500);  // past the reconnect's time
        QCOMPARE(free->session->player(), after);
        QVERIFY(free->messages.isEmpty());
        const QStringList expected = pickAnother ? QStringList{"requestPlaybackAccess", "createPlaybackChallenge", "getSecureEpisodeData"}
                                                 : QStringList{};
        // The seek that broke the stream passed 60 s, which may count the view: not a call of
        // the reconnect.
        QStringList made = calls();
        made.removeAll(QStringLiteral("confirmView"));
        QCOMPARE(made, expected);
        QCOMPARE(free->session->episodeLabel(), pickAnother ? "Tập 3" : "");
    }

    // The engine goes down and cannot be started again for a while (its executable is
    // away). Back-off shortened to a quarter: waits of 0.5, 1 and 2 s.
    void engineOutage_data()
    {
        QTest::addColumn<int>("failedReconnects");
        QTest::addRow("down about 5 s: back at the second reconnect") << 1;
        QTest::addRow("down about 30 s: three reconnects, then the message") << 3;
    }
    void engineOutage()
    {
        QFETCH(int, failedReconnects);
        QTemporaryDir bin;
        const QString executable = bin.filePath("proxy");
        QVERIFY(QFile::link(StreamEngine::engineExecutablePath(), executable));
        auto vip = std::make_unique<Viewer>(*m_fixture, m_fixture->addAccount({"--vip"}), executable);
        vip->session->setReconnectBackoffUnit(std::chrono::milliseconds(250));
        playLongClip(*vip, 30);
        g_log.clear();
        QVERIFY(QFile::remove(executable));
        breakStream(*vip);
        QTRY_VERIFY_WITH_TIMEOUT(!g_log.isEmpty(), 15000);
        const qint64 resumeAt = vip->session->lastPosition();

        QTRY_COMPARE_WITH_TIMEOUT(g_log.filter("Rớt luồng mạng").size(), qMin(failedReconnects + 1, 3), 20000);
        if (failedReconnects < 3) {
            QVERIFY(QFile::link(StreamEngine::engineExecutablePath(), executable));
            QTRY_VERIFY_WITH_TIMEOUT(vip->session->started() && vip->position() >= resumeAt - Second, 20000);
            QVERIFY2(vip->position() < resumeAt + 10 * Second, qPrintable(QString::number(vip->position())));
            QTRY_COMPARE_WITH_TIMEOUT(vip->session->reconnectAttempts(), 0, 5000);
            QVERIFY(vip->messages.isEmpty());
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(vip->messages.size(), 1, 20000);
            QCOMPARE(vip->messages.first(), std::make_pair(ConnectionLost, true));
            QCOMPARE(g_log.filter("Rớt luồng mạng").size(), 3);
            QVERIFY(!vip->session->player());
            QVERIFY(!vip->session->loading());
            QCOMPARE(vip->session->reconnectAttempts(), 0);
            QVERIFY(QFile::link(StreamEngine::engineExecutablePath(), executable));
        }
    }

    // A free account's reconnect goes on with the view it had: no new access request, and
    // a view already confirmed is not confirmed again.
    void reconnectIsNeverCountedAgain()
    {
        auto free = viewer();
        free->session->setReconnectBackoffUnit(std::chrono::milliseconds(250));
        const QString email = free->installation.service->email();
        playLongClip(*free, 62);
        QTRY_COMPARE_WITH_TIMEOUT(free->installation.service->viewsToday(), 1, 5000);
        const QPointer<Player> first = free->session->player();
        m_fixture->proxy->clear();
        breakStream(*free);
        QTRY_VERIFY_WITH_TIMEOUT(free->session->player() && free->session->player() != first && free->session->started(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(free->position() > 62 * Second, 10000);
        QTest::qWait(500);
        QCOMPARE(calls(), (QStringList{"createPlaybackChallenge", "getSecureEpisodeData"}));
        QCOMPARE(free->installation.service->viewsToday(), 1);
        QCOMPARE(backendViews(email), 1);
        QVERIFY(free->messages.isEmpty());
    }

    // The engine was stopped and started again since the data was cached (another title's
    // session, the application's start): the replay configures it again instead of failing.
    void replayConfiguresARestartedEngine()
    {
        auto vip = viewer({"--vip"});
        vip->play("2");
        awaitTask(vip->session->stop());
        awaitTask(vip->engine.stop());
        awaitTask(vip->engine.ensureStarted());
        QVERIFY(!vip->engine.isConfigured());
        m_fixture->proxy->clear();
        vip->play("2");
        QVERIFY(vip->session->started());
        QVERIFY(vip->messages.isEmpty());
        QCOMPARE(calls(), QStringList{});  // the cached data served again
        QTRY_VERIFY_WITH_TIMEOUT(vip->position() > 0, 5000);
    }

    // The title screen goes while a start waits for the backend, or while a replay checks
    // that the engine still answers: nothing after that wait runs (no secure data, no engine
    // configured or started again).
    void startStopsWhenDisposedMidway_data()
    {
        QTest::addColumn<bool>("replay");
        QTest::addRow("waiting for the access") << false;
        QTest::addRow("a replay checking the engine") << true;
    }
    void startStopsWhenDisposedMidway()
    {
        QFETCH(bool, replay);
        auto free = viewer();
        if (replay) {
            free->play("2");
            QVERIFY(free->session->started());
            awaitTask(free->session->stop());
            m_fixture->proxy->clear();
            free->session->start("Tập 2", "2", "Vietsub", "free");  // waits for the engine's answer
        } else {
            m_fixture->proxy->holdCalls("requestPlaybackAccess", std::chrono::milliseconds(500));
            free->session->start("Tập 1", "1", "Vietsub", "free");
            waitUntil([&] { return calls().contains("requestPlaybackAccess"); }, 5000, "the access request");
        }
        free->session->dispose();
        QTest::qWait(1500);
        m_fixture->proxy->holdCalls({}, std::chrono::milliseconds(0));
        QCOMPARE(calls(), replay ? QStringList{} : QStringList{"requestPlaybackAccess"});
        QVERIFY(free->engine.finishPending(std::chrono::seconds(5)));
        QVERIFY(!free->engine.isStarted());
        QVERIFY(!free->session->player());
    }

    // A page covers the title screen while an episode still loads: it opens paused, silent
    // under the page. Uncovered, the next episode picked plays.
    void episodeLoadingWhenCoveredOpensPaused()
    {
        auto free = viewer();
        auto screen = openTitleScreen(*free);
        QTRY_VERIFY(screen->session());
        PlaybackSession *session = screen->session();
        m_fixture->proxy->holdCalls("requestPlaybackAccess", std::chrono::milliseconds(500));
        screen->startEpisode("Vietsub", false, "1", "Tập 1", 0);
        waitUntil([&] { return calls().contains("requestPlaybackAccess"); }, 5000, "the access request");
        screen->pauseWhileCovered();
        QTRY_VERIFY_WITH_TIMEOUT(session->started() && !session->loading(), 10000);
        m_fixture->proxy->holdCalls({}, std::chrono::milliseconds(0));
        QTest::qWait(1000);
        QVERIFY(!session->player()->playing());
        QVERIFY2(session->player()->position() < Second, qPrintable(QString::number(session->player()->position())));

        screen->uncover();
        awaitTask(screen->startEpisode("Vietsub", false, "2", "Tập 2", 0));
        QVERIFY(session->started());
        QTRY_VERIFY_WITH_TIMEOUT(session->player()->playing() && session->player()->position() > 0, 5000);
        screen.reset();
        QVERIFY(free->engine.finishPending(std::chrono::seconds(5)));
    }

    // The title screen goes (its model, with the session it owns) while an episode plays,
    // while the stop of its close runs, or while a new start waits for the backend: the
    // position is kept, the player and the engine end, and the stop it began runs to its end.
    void destroyedTitleScreenEndsPlayback_data()
    {
        QTest::addColumn<QString>("during");
        QTest::addRow("playback") << "playback";
        QTest::addRow("the close's stop") << "close";
        QTest::addRow("a start") << "start";
    }
    void destroyedTitleScreenEndsPlayback()
    {
        QFETCH(QString, during);
        auto free = viewer();
        auto screen = openTitleScreen(*free);
        QTRY_VERIFY(screen->session());
        PlaybackSession *session = screen->session();
        awaitTask(session->start("Tập 1", "1", "Vietsub", "free"));
        const QPointer<Player> player = session->player();
        QVERIFY(player);
        player->seek(20 * Second);
        QTRY_VERIFY_WITH_TIMEOUT(player->position() >= 20 * Second, 5000);
        player->pause();
        QTRY_VERIFY(!player->playing());

        if (during == "close") {
            screen->close();
        } else if (during == "start") {
            m_fixture->proxy->clear();
            m_fixture->proxy->holdCalls("requestPlaybackAccess", std::chrono::milliseconds(500));
            session->start("Tập 2", "2", "Vietsub", "free");
            waitUntil([&] { return calls().contains("requestPlaybackAccess"); }, 5000, "the access request");
        }
        screen.reset();

        QVERIFY(free->engine.finishPending(std::chrono::seconds(5)));
        QVERIFY(!free->engine.isStarted());
        QTRY_VERIFY(!player);
        QTRY_COMPARE_WITH_TIMEOUT(storedPosition(*free), 20, 3000);
        if (during == "start") {
            QTest::qWait(1000);  // past the held answer: the start it belonged to is gone
            m_fixture->proxy->holdCalls({}, std::chrono::milliseconds(0));
            QVERIFY(!free->engine.isStarted());
        }
    }

    void hardwareDecodingWarningsAreIgnored()
    {
        auto vip = viewer({"--vip"});
        vip->play("2");
        Player *player = vip->session->player();
        QVERIFY(player);
        Q_EMIT player->errorOccurred(QStringLiteral("vd: Could not create device D3D11VA hwaccel"));
        Q_EMIT player->errorOccurred(QStringLiteral("NVDEC unavailable"));
        QTest::qWait(300);
        QCOMPARE(vip->session->player(), player);
        QCOMPARE(vip->session->reconnectAttempts(), 0);
        QVERIFY(vip->messages.isEmpty());
    }

    // Preview frames come through the engine with the player's URL and asset tag while the
    // episode plays; stopping lets them go and answers nothing more.
    void seekPreviewReadsThroughTheEngine()
    {
        auto vip = viewer({"--vip"});
        playLongClip(*vip);
        SeekPreview *preview = vip->session->seekPreview();
        QSignalSpy answers(preview, &SeekPreview::answered);
        preview->request(300 * Second);
        QTRY_VERIFY_WITH_TIMEOUT(!answers.isEmpty(), 10000);
        QVERIFY(answers.last().at(1).toBool());
        QVERIFY(preview->hasFrame());
        QVERIFY(preview->frameTime() > 0 && preview->frameTime() <= 300 * Second);
        QVERIFY(vip->session->player()->playing());

        awaitTask(vip->session->stop());
        QVERIFY(!preview->hasFrame());
        preview->request(100 * Second);
        QTest::qWait(300);
        QCOMPARE(answers.size(), 1);
    }

    void vipSkipsTheIntroAndGoesFullScreen()
    {
        auto vip = viewer({"--vip"});
        vip->installation.playerSettings.setSkipIntro(true);
        vip->installation.playerSettings.setAutoFullscreen(true);
        QSignalSpy fullScreen(vip->session.get(), &PlaybackSession::fullScreenRequested);
        QElapsedTimer clock;
        clock.start();
        vip->play("2");  // intro 0 to 3 s
        QTRY_VERIFY_WITH_TIMEOUT(vip->position() >= 3 * Second, 5000);
        QVERIFY2(clock.elapsed() < 2500, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(fullScreen.size(), 1);
        QVERIFY(!vip->session->skipIntroButtonVisible());
        vip->session->player()->seek(Second);  // back into the intro: no second skip
        QTRY_VERIFY_WITH_TIMEOUT(vip->position() < 2 * Second, 3000);
        QTest::qWait(300);
        QVERIFY(vip->position() < 3 * Second);
        QVERIFY(!vip->session->skipIntroButtonVisible());
    }

    void nextEpisodeNearTheEnd_data()
    {
        QTest::addColumn<bool>("vip");
        QTest::addRow("free: the button") << false;
        QTest::addRow("VIP: automatically") << true;
    }
    void nextEpisodeNearTheEnd()
    {
        QFETCH(bool, vip);
        auto watcher = viewer(vip ? QStringList{"--vip"} : QStringList{});
        watcher->installation.playerSettings.setAutoPlayNext(true);
        watcher->play("2");  // 8 s, next-episode point 2 s before the end
        const QPointer<Player> first = watcher->session->player();
        first->seek(5 * Second);
        QTRY_VERIFY_WITH_TIMEOUT(watcher->position() >= 5 * Second || watcher->session->player() != first, 5000);
        QVERIFY(!watcher->session->nextEpisodeButtonVisible() || !vip);
        if (vip) {
            QTRY_COMPARE_WITH_TIMEOUT(watcher->session->episodeLabel(), "Tập 3", 8000);
            QTRY_VERIFY_WITH_TIMEOUT(watcher->session->started() && watcher->session->player() != first, 10000);
            QVERIFY(!watcher->session->nextEpisodeButtonVisible());
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(watcher->session->nextEpisodeButtonVisible(), 5000);
            QTest::qWait(2500);  // past the end: still episode 2
            QCOMPARE(watcher->session->episodeLabel(), "Tập 2");
            QCOMPARE(watcher->session->player(), first);
        }
    }
};

QTEST_GUILESS_MAIN(PlaybackEndToEndTest)
#include "PlaybackEndToEndTest.moc"
