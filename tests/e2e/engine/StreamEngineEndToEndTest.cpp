/*
 * Runs the streaming client against a real engine process and a seeded backend, and compares the
 * bytes served with the file on disk. initTestCase() prepares the backend, the media file and the
 * runner's settings, which all tests share. Each test makes its own StreamEngine, but the process
 * behind it is reached through one EngineProcess instance, so a test must leave no engine running
 * for the next. Configures run as background coroutines that report through a ConfigureRun while
 * the test keeps the event loop turning.
 */
#include "BackendFixture.h"

#include "common/RandomToken.h"
#include "platform/LoopbackCertificatePolicy.h"
#include "playback/StreamEngine.h"
#include "runner/EngineProcess.h"
#include "runner/RunnerSettings.h"
#include "services/SecurityBridge.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

#include <csignal>
#include <memory>

namespace {

// How a configure run in the background ended (QCoro::waitFor of this QCoro version never
// returns when the task throws, so failures are caught here).
struct ConfigureRun
{
    // Set after `error`, so a test that sees it true can read the final error.
    bool done = false;
    QString error;
};

// The strings are taken by value because the coroutine goes on after its caller has returned, when
// references could dangle. `run` is a plain pointer and must stay alive until `done` is set.
QCoro::Task<> runConfigure(StreamEngine *engine, QString folderId, QString credentials, ConfigureRun *run)
{
    try {
        co_await engine->configure(folderId, credentials);
    } catch (const std::exception &error) {
        run->error = QString::fromUtf8(error.what());
    }
    run->done = true;
}

struct Fetched
{
    int status = 0;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
};

bool portOpen(int port)
{
    // Asks the operating system rather than the StreamEngine, so it also notices a process that
    // the client has lost track of.
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, quint16(port));
    return probe.waitForConnected(1000);
}

}

// getSecureEpisodeData from a seeded backend -> configure -> streamUrl -> the exact bytes of
// the episode file, through the certificate policy, with the engine the runner starts.
class StreamEngineEndToEndTest : public QObject
{
    Q_OBJECT

private:
    // The space and the non-ASCII letter make the tests cover percent-encoding. The folder and
    // file name must match the catalogue entry and the file written in initTestCase().
    static inline const QString FilePath = QStringLiteral("/Season 1/Tập 01.mkv");

    // Fresh encrypted credentials of the episode: every call seals them anew.
    QJsonObject secureData()
    {
        // The nonce from this call goes into the next one, so the two calls belong together and in
        // this order.
        const QString nonce = m_backend->call("createPlaybackChallenge", {}, &m_session, true).result().value("nonce").toString();
        const auto reply = m_backend->call("getSecureEpisodeData",
                                           {{"movieId", "t1"}, {"versionName", "Vietsub"}, {"episodeKey", "1"},
                                            {"type", "free"}, {"nonce", nonce}},
                                           &m_session, true);
        if (reply.status != 200)
            qWarning() << "getSecureEpisodeData:" << reply.status << reply.body;
        return reply.result();
    }

    void configure(StreamEngine &engine, const QJsonObject &data, ConfigureRun &run)
    {
        // The returned task is dropped on purpose: a QCoro task starts at once and runs on without
        // being awaited, and its end shows in `run`.
        runConfigure(&engine, data.value("root_folder_id").toString(), data.value("sa_json_content").toString(), &run);
    }

    Fetched fetch(const QString &url, const QByteArray &range = {})
    {
        QNetworkRequest request(url);
        request.setRawHeader("X-Asset-Tag", StreamAssetTag);
        if (!range.isEmpty())
            request.setRawHeader("Range", range);
        std::unique_ptr<QNetworkReply> reply(m_network->get(request));
        // The reply cannot finish before this loop runs, as its signals come from the event loop,
        // so connecting after get() misses nothing.
        QEventLoop loop;
        connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        // The status is 0 when no HTTP answer came, for instance after a refused handshake;
        // `error` then tells why.
        return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(), reply->error()};
    }

    // Configures the engine for the episode and checks a ranged read through its URL.
    void verifyStreams(StreamEngine &engine)
    {
        ConfigureRun run;
        configure(engine, secureData(), run);
        // The macro processes events while it waits, which is what lets the coroutine move on. On
        // a timeout it returns from this helper alone, not from the test that called it.
        QTRY_VERIFY_WITH_TIMEOUT(run.done, 20000);
        QCOMPARE(run.error, QString());
        // The record has to be open before the fetch, since without one the certificate policy
        // refuses the engine's certificate.
        engine.openStreamRecord(engine.streamUrl(FilePath));
        // Both ends of an HTTP range are included, so this asks for 100 bytes.
        const Fetched ranged = fetch(engine.currentStreamRecord()->streamUrl, "bytes=100000-100099");
        QCOMPARE(ranged.status, 206);
        QCOMPARE(ranged.body, m_media.mid(100000, 100));
    }

    // Closes this client's connections first, as the player does when playback stops, so the
    // engine can end gracefully at once.
    void stopEngine(StreamEngine &engine)
    {
        m_network->clearConnectionCache();
        QCoro::waitFor(engine.stop());
    }

    std::unique_ptr<BackendFixture> m_backend;
    BackendFixture::Session m_session;
    QByteArray m_media;
    SecurityBridge m_bridge;
    QNetworkAccessManager *m_network = nullptr;

private Q_SLOTS:
    void initTestCase()
    {
        m_backend = std::make_unique<BackendFixture>();
        const QJsonObject versions{{"Vietsub", "free"}};
        // "sub_path" and "filename" together give FilePath without its leading slash, and
        // "root_folder_id" names the directory under "storage" that is created below.
        m_backend->importCatalogue({QJsonObject{
            {"code", "t1"},
            {"name_vi", "Kiếm Vũ Thiên Hà"},
            {"versions_json", QString::fromUtf8(QJsonDocument(versions).toJson(QJsonDocument::Compact))},
            {"available_label_Vietsub", QJsonArray{"1"}},
            {"storage", QJsonObject{{"root_folder_id", "demo"},
                                    {"sub_path", "Season 1"},
                                    {"episodes", QJsonObject{{"Vietsub/1", QJsonObject{{"filename", "Tập 01.mkv"}}}}}}},
        }});
        const QString folder = m_backend->dataDir() + "/storage/demo/Season 1";
        QVERIFY(QDir().mkpath(folder));
        // 3145745 bytes: the odd 17 keep the size off a multiple of 1 MiB, so a short last piece
        // is covered too. Random content makes bytes from a wrong offset show up as a mismatch.
        m_media = RandomToken::bytes(3 * 1024 * 1024 + 17);
        QFile media(folder + "/Tập 01.mkv");
        QVERIFY(media.open(QIODevice::WriteOnly));
        QCOMPARE(media.write(m_media), m_media.size());
        // Closing flushes the buffered bytes, so the engine later finds the complete file.
        media.close();
        m_backend->addUser("free@example.vn", "matkhau1");
        m_session = m_backend->signIn("free@example.vn", "matkhau1");

        // The client takes its keys from the seeded backend, so both sides work with the same
        // secrets. This has to be in place before a test starts an engine.
        RunnerSettings::setCurrent({m_backend->secret("clientApiKey"), m_backend->secret("engineCredentialsKey"),
                                    m_backend->dataDir() + "/client/token.key"});
        QVERIFY(m_bridge.bindToExecutable());
        QVERIFY(QFile::exists(StreamEngine::engineExecutablePath()));
        m_network = LoopbackCertificatePolicy::newNetworkAccessManager(this);
    }

    void episodeBytesAreServedExactly()
    {
        StreamEngine engine(m_bridge);
        LoopbackCertificatePolicy::install(engine);
        const QJsonObject data = secureData();
        // The backend's answer has no leading slash, so the one in FilePath is cut off before
        // comparing.
        QCOMPARE(data.value("sub_path").toString() + '/' + data.value("filename").toString(), FilePath.mid(1));
        ConfigureRun run;
        configure(engine, data, run);
        QTRY_VERIFY_WITH_TIMEOUT(run.done, 20000);
        QCOMPARE(run.error, QString());
        QVERIFY(engine.isStarted());

        const QString url = engine.streamUrl(FilePath);
        // The slash between folder and file stays as it is, the spaces become %20, and the
        // Vietnamese letter becomes its three UTF-8 bytes, E1 BA AD.
        QCOMPARE(url, "https://127.0.0.1:" + QString::number(*engine.port()) + "/stream/Season%201/T%E1%BA%ADp%2001.mkv?token="
                          + engine.token());

        // Without a stream record the engine's certificate is refused.
        QCOMPARE(fetch(url).error, QNetworkReply::SslHandshakeFailedError);

        engine.openStreamRecord(url);
        const Fetched whole = fetch(url);
        QCOMPARE(whole.status, 200);
        QVERIFY(whole.body == m_media);
        // One single byte, one closed range, one open to the end (145745 bytes) and one suffix,
        // which starts at 3145245.
        const struct { QByteArray range; qsizetype first; qsizetype length; } ranges[] = {
            {"bytes=0-0", 0, 1},
            {"bytes=1000-1999", 1000, 1000},
            {"bytes=3000000-", 3000000, m_media.size() - 3000000},
            {"bytes=-500", m_media.size() - 500, 500},
        };
        for (const auto &range : ranges) {
            const Fetched part = fetch(url, range.range);
            QCOMPARE(part.status, 206);
            QVERIFY2(part.body == m_media.mid(range.first, range.length), range.range.constData());
        }

        // Copied while the engine runs, because the check after the stop needs the number.
        const int port = *engine.port();
        engine.clearStreamRecord();
        stopEngine(engine);
        QVERIFY(!engine.isStarted());
        // Checked as well as isStarted(), which is the client's own view; the closed port shows
        // that the process really stopped listening.
        QVERIFY(!portOpen(port));
        QCOMPARE(EngineProcess::instance().processId(), 0);
    }

    void overlappingStartsShareOneRun()
    {
        StreamEngine engine(m_bridge);
        LoopbackCertificatePolicy::install(engine);
        engine.ensureStarted();  // the application's start, not awaited
        // Port and token can be read as soon as the start has been asked for, before the engine is
        // up. That allows the check below that the second call joined this start and drew no new
        // values.
        const int port = *engine.port();
        const QString token = engine.token();
        QCoro::waitFor(engine.ensureStarted());  // the first playback's
        QVERIFY(engine.isStarted());
        QCOMPARE(*engine.port(), port);
        QCOMPARE(engine.token(), token);
        // A successful read shows that the running process accepts the token compared above, not
        // just that the client still holds it.
        verifyStreams(engine);  // the engine took the same token
        stopEngine(engine);
    }

    // Starts and stops take turns in the order they were asked for.
    void startsAndStopsTakeTurns()
    {
        StreamEngine engine(m_bridge);
        LoopbackCertificatePolicy::install(engine);
        QCoro::waitFor(engine.ensureStarted());

        // A title screen's stop, not awaited, then a newer start: the stop ends only the
        // older run, and the newer one serves.
        m_network->clearConnectionCache();
        // Not awaited, so the start on the next line is asked for while this stop may still be
        // under way.
        engine.stop();
        QCoro::waitFor(engine.ensureStarted());
        QVERIFY(engine.isStarted());
        QVERIFY(portOpen(*engine.port()));
        verifyStreams(engine);
        // Leaves time for a late effect of the older stop, which would show up as the newer engine
        // ending.
        QTest::qWait(300);
        QVERIFY(engine.isStarted());

        // A stop while the launch-time start waits for the engine: no start is left behind,
        // and the next configure starts an engine of its own.
        stopEngine(engine);
        engine.ensureStarted();
        // Read before the stop, so the port of the start that was given up can be probed
        // afterwards.
        const int abandonedPort = *engine.port();
        stopEngine(engine);
        QVERIFY(!engine.isStarted());
        QCOMPARE(EngineProcess::instance().processId(), 0);
        // A process launched late would have time to open its port before the probe.
        QTest::qWait(300);
        QVERIFY(!portOpen(abandonedPort));
        // There is no ensureStarted() here: configuring alone must bring up a new engine.
        verifyStreams(engine);
        stopEngine(engine);
    }

    // While the engine is frozen the requests in flight can be counted.
    void configurationsAreSerialised()
    {
        StreamEngine engine(m_bridge);
        LoopbackCertificatePolicy::install(engine);
        QCoro::waitFor(engine.ensureStarted());
        // The StreamEngine's own network manager, found as its child; m_network serves the test's
        // fetches, so those do not disturb the counts.
        const auto *network = engine.findChild<QNetworkAccessManager *>();
        QVERIFY(network);
        QSignalSpy requests(network, &QNetworkAccessManager::finished);
        const qint64 pid = EngineProcess::instance().processId();
        // More than a sanity check: kill() with a pid of 0 would signal the test's own process
        // group.
        QVERIFY(pid > 0);

        // Two identical configures: one request.
        const QJsonObject first = secureData();
        ::kill(pid_t(pid), SIGSTOP);
        ConfigureRun a, b;
        configure(engine, first, a);
        configure(engine, first, b);
        // A stopped process still has its connections accepted by the kernel but answers nothing,
        // so a request stays in flight. The wait gives a wrongly sent second request time to
        // appear.
        QTest::qWait(400);
        // Replies are children of their manager, so this counts the requests that are still open.
        QCOMPARE(network->findChildren<QNetworkReply *>().size(), 1);
        ::kill(pid_t(pid), SIGCONT);
        QTRY_VERIFY_WITH_TIMEOUT(a.done && b.done, 20000);
        QCOMPARE(a.error, QString());
        QCOMPARE(b.error, QString());
        // Both runs are done but one request has finished, so the second configure shared the
        // result of the first.
        QCOMPARE(requests.size(), 1);

        // Other credentials while a configuration is in flight: the second waits, then sends its own.
        const QJsonObject second = secureData();
        // Fetched before the engine is frozen. Each call seals the credentials anew, so `second`
        // and `third` differ although they are for the same episode.
        const QJsonObject third = secureData();
        ::kill(pid_t(pid), SIGSTOP);
        ConfigureRun c, d;
        configure(engine, second, c);
        configure(engine, third, d);
        QTest::qWait(400);
        QCOMPARE(network->findChildren<QNetworkReply *>().size(), 1);
        // Neither may report success early: one waits for its answer, the other for its turn.
        QVERIFY(!c.done && !d.done);
        ::kill(pid_t(pid), SIGCONT);
        QTRY_VERIFY_WITH_TIMEOUT(c.done && d.done, 20000);
        QCOMPARE(c.error, QString());
        QCOMPARE(d.error, QString());
        // The spy counts from its creation: one request for the identical pair and one for each of
        // these two.
        QCOMPARE(requests.size(), 3);
        engine.openStreamRecord(engine.streamUrl(FilePath));
        QCOMPARE(fetch(engine.currentStreamRecord()->streamUrl, "bytes=5-9").body, m_media.mid(5, 5));
        stopEngine(engine);
    }

    void rejectedConfigurationStopsTheEngine()
    {
        StreamEngine engine(m_bridge);
        QCoro::waitFor(engine.ensureStarted());
        const int port = *engine.port();
        ConfigureRun run;
        // Calls runConfigure() directly, as the credentials are made up and not taken from
        // secureData().
        runConfigure(&engine, QStringLiteral("demo"), QStringLiteral("q1.not-sealed-by-the-backend"), &run);
        QTRY_VERIFY_WITH_TIMEOUT(run.done, 20000);
        // The prefix accepts any 4xx status, so the test does not depend on which one the engine
        // picks.
        QVERIFY2(run.error.startsWith("Engine rejected playback: HTTP 4"), qPrintable(run.error));
        QVERIFY(run.error.contains(" - "));
        // No stopEngine() in this test: the rejection itself must have ended the engine and
        // cleared its state.
        QVERIFY(!engine.isStarted());
        QVERIFY(!engine.isConfigured());
        QVERIFY(!portOpen(port));
    }

    void engineKilledThenRestarted()
    {
        StreamEngine engine(m_bridge);
        LoopbackCertificatePolicy::install(engine);
        // Starts and configures the engine in one go, and leaves a stream record whose URL is kept
        // below.
        verifyStreams(engine);
        const int oldPort = *engine.port();
        const QString oldToken = engine.token();
        const QString oldUrl = engine.currentStreamRecord()->streamUrl;

        ::kill(pid_t(EngineProcess::instance().processId()), SIGKILL);
        // SIGKILL takes effect a little later, so the probe is repeated until the port is closed.
        // The configure below then meets an engine that is certainly gone.
        QTRY_VERIFY(!portOpen(oldPort));

        ConfigureRun run;
        configure(engine, secureData(), run);
        QTRY_VERIFY_WITH_TIMEOUT(run.done, 20000);
        // The client still believes in the old engine here. This configure must fail and reset
        // that state instead of quietly starting another process.
        QVERIFY2(run.error.startsWith("The streaming engine cannot be reached: "), qPrintable(run.error));
        QVERIFY(!engine.isStarted());
        QVERIFY(!engine.isConfigured());

        // Works because the failed configure cleared the started state; the new run comes with a
        // token of its own.
        QCoro::waitFor(engine.ensureStarted());
        QVERIFY(engine.isStarted());
        QVERIFY(engine.token() != oldToken);
        // The port is drawn anew too; it may repeat by chance, but the old URL never works.
        QVERIFY(*engine.port() != oldPort || fetch(oldUrl).status != 200);
        verifyStreams(engine);
        stopEngine(engine);
    }
};

// Uses a QCoreApplication, which gives the tests an event loop without needing a display.
QTEST_GUILESS_MAIN(StreamEngineEndToEndTest)
#include "StreamEngineEndToEndTest.moc"
