/*
 * Checks the engine controller without a real engine: a runner table of counting functions is
 * bound to the bridge, and the tests read those counts next to the controller's own state. The
 * counters are static and shared, so they are zeroed and the bridge is bound again before each
 * test. Asynchronous calls are driven to their end with QCoro::waitFor, and calls that may throw
 * go through a wrapper that turns the exception into text. Failures are provoked by an executable
 * that does not exist, or by a local server that takes the engine's port first.
 */
#include "playback/StreamEngine.h"
#include "services/PlainError.h"
#include "services/SecurityBridge.h"
#include "support/FakeRunner.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

namespace {

// FakeRunner with the engine exports counted.
struct EngineRunner
{
    // Static because lookup() hands out plain function pointers, which carry no object to count
    // in.
    static inline int starts = 0;
    static inline int proxyStops = 0;
    static inline int storageStops = 0;
    // When set, listens on the port of each start in the engine's place.
    static inline QTcpServer *impostor = nullptr;

    static void start(const char *, const char *configuration)
    {
        ++starts;
        if (impostor) {
            // The port travels as a JSON string, not a number: toString() on a JSON number would
            // give an empty text and so port 0.
            const int port = QJsonDocument::fromJson(QByteArray(configuration)).object().value("port").toString().toInt();
            // A failing QVERIFY here leaves only this function. The failure is recorded, but the
            // calling test runs on.
            QVERIFY(impostor->listen(QHostAddress::LocalHost, quint16(port)));
        }
    }
    static void stopProxy() { ++proxyStops; }
    static void stopStorage() { ++storageStops; }
    static void reset()
    {
        starts = proxyStops = storageStops = 0;
        impostor = nullptr;
    }

    // Only the three engine exports are replaced; any other name falls through to FakeRunner, so
    // the bridge still gets an answer for the rest of its table.
    static void *lookup(const char *name)
    {
        if (std::strcmp(name, "start_proxy_native") == 0)
            return reinterpret_cast<void *>(&start);
        if (std::strcmp(name, "stop_proxy_native") == 0)
            return reinterpret_cast<void *>(&stopProxy);
        if (std::strcmp(name, "stop_rclone_native") == 0)
            return reinterpret_cast<void *>(&stopStorage);
        return FakeRunner::lookup(name);
    }
};

// The error text of a configure, "" on success (QCoro::waitFor of this QCoro version never
// returns when the task throws).
QCoro::Task<QString> configureError(StreamEngine *engine, QString folderId, QString credentials)
{
    // The strings are taken by value, so the coroutine frame owns them across the suspension. The
    // engine is a bare pointer and must outlive the task.
    try {
        co_await engine->configure(folderId, credentials);
    } catch (const std::exception &error) {
        co_return QString::fromUtf8(error.what());
    }
    co_return QString();
}

}

// The engine controller's own rules; the real engine is exercised end to end in tests/e2e/engine.
class StreamEngineTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("quillora.engine.warning=false"));
    }

    void init()
    {
        EngineRunner::reset();
        // Binding after the reset gives each test, and each data row, zero counts and a bound
        // bridge, whatever the previous one left behind.
        QVERIFY(m_bridge.bind(EngineRunner::lookup));
    }

    void streamPathIsPercentEncoded_data()
    {
        QTest::addColumn<QString>("filePath");
        QTest::addColumn<QString>("encoded");
        // Encoding works on UTF-8 bytes: the single letter ậ (U+1EAD) becomes the three escapes
        // %E1%BA%AD. Slashes stay, since they separate the path's parts.
        QTest::addRow("blank and Vietnamese letter") << "/Season 1/Tập 01.mkv" << "Season%201/T%E1%BA%ADp%2001.mkv";
        QTest::addRow("no leading slash") << "clips/a.mkv" << "clips/a.mkv";
        QTest::addRow("only one leading slash goes") << "//a.mkv" << "/a.mkv";
        QTest::addRow("unreserved marks stay") << "/a-b_c.d!e~f*g'h(i).mkv" << "a-b_c.d!e~f*g'h(i).mkv";
        // The percent sign is itself encoded, to %25, so a file name that happens to look like an
        // escape is not decoded into another name.
        QTest::addRow("reserved characters are encoded") << "/a?b#c&d=e+f%g;h:i@j,k$l.mkv"
                                                          << "a%3Fb%23c%26d%3De%2Bf%25g%3Bh%3Ai%40j%2Ck%24l.mkv";
        QTest::addRow("backslash and brackets") << "/a\\b[c].mkv" << "a%5Cb%5Bc%5D.mkv";
        QTest::addRow("dot segments are left to the engine") << "/../x.mkv" << "../x.mkv";
    }
    void streamPathIsPercentEncoded()
    {
        QFETCH(QString, filePath);
        QFETCH(QString, encoded);
        QCOMPARE(StreamEngine::encodedStreamPath(filePath), encoded);
    }

    void streamUrlNeedsAConfiguredEngine()
    {
        StreamEngine engine(m_bridge);
        try {
            engine.streamUrl(QStringLiteral("/a.mkv"));
            // Reached only when nothing was thrown; an exception of another type than PlainError
            // leaves the test function and fails it too.
            QFAIL("streamUrl answered before configure");
        } catch (const PlainError &error) {
            QCOMPARE(error.message(), QStringLiteral("Stream not ready."));
        }
    }

    void everyStartDrawsAPortAndTokenInRange()
    {
        // With no file at this path the start is given up, but a port and a token are still drawn,
        // which lets 500 draws run without any process.
        StreamEngine engine(m_bridge, m_dir.filePath("no-engine-here"));
        const QRegularExpression tokenForm(QStringLiteral("^[a-z0-9]{16}$"));
        QSet<QString> tokens;
        QSet<int> ports;
        constexpr int Starts = 500;
        for (int i = 0; i < Starts; ++i) {
            QCoro::waitFor(engine.ensureStarted());
            QVERIFY(!engine.isStarted());
            const int port = engine.port().value();
            QVERIFY2(port >= 40000 && port <= 49999, qPrintable(QString::number(port)));
            QVERIFY2(tokenForm.match(engine.token()).hasMatch(), qPrintable(engine.token()));
            tokens.insert(engine.token());
            ports.insert(port);
        }
        // Sixteen characters out of 36 give about 8e24 tokens, so a repeat within 500 means a
        // broken draw. Ports come from only 10,000 values, where repeats are expected, hence the
        // weaker check below.
        QCOMPARE(tokens.size(), Starts);  // drawn anew each time
        QVERIFY(ports.size() > 1);
        QCOMPARE(EngineRunner::starts, 0);  // a missing executable is never handed to the runner
    }

    void heldPortsAreNotDrawn()
    {
        QTcpServer held;
        // No port is given, so the system picks a free one; the server keeps it for the whole
        // test.
        QVERIFY(held.listen(QHostAddress::LocalHost));
        const int port = held.serverPort();
        {
            // The inner block closes this server again, so port + 1 is known to be free by the
            // time the draws begin.
            QTcpServer neighbour;
            if (!neighbour.listen(QHostAddress::LocalHost, quint16(port + 1)))
                QSKIP("the neighbouring port is taken");
        }
        // The range holds just two ports, one of them taken. A blind pick between them would pass
        // all twenty rounds about once in a million.
        for (int draw = 0; draw < 20; ++draw)
            QCOMPARE(StreamEngine::drawFreePort(port, port + 1), port + 1);
    }

    void stopOfANeverStartedEngine_data()
    {
        QTest::addColumn<bool>("bound");
        QTest::addRow("runner bound") << true;
        QTest::addRow("runner unbound") << false;
    }
    void stopOfANeverStartedEngine()
    {
        QFETCH(bool, bound);
        // Declared before the engine, so it is destroyed after it.
        SecurityBridge unbound;
        StreamEngine engine(bound ? m_bridge : unbound);
        QElapsedTimer clock;
        clock.start();
        QCoro::waitFor(engine.stop());
        // The settle time after a stop, less the 5 % a coarse timer may fire early.
        QVERIFY(clock.elapsed() >= 185);
        QVERIFY(!engine.isStarted());
        QVERIFY(!engine.port());  // nothing was started, so no listener was looked for
        // A stop reaches both exports even though nothing was started. Without a bound runner
        // there is nothing to call, and stop() must still finish normally.
        QCOMPARE(EngineRunner::proxyStops, bound ? 1 : 0);
        QCOMPARE(EngineRunner::storageStops, bound ? 1 : 0);
    }

    void configureOfAnUnreachableEngineFailsAndStopsIt()
    {
        StreamEngine engine(m_bridge, m_dir.filePath("no-engine-here"));
        for (int attempt = 0; attempt < 2; ++attempt) {  // the busy flag is cleared after a failure
            const QString error = QCoro::waitFor(configureError(&engine, QStringLiteral("demo"), QStringLiteral("q1.abc")));
            QVERIFY2(error.startsWith(QStringLiteral("The streaming engine cannot be reached: ")), qPrintable(error));
            QVERIFY(!engine.isConfigured());
            QVERIFY(!engine.isStarted());
            // Each failed attempt stops the engine exactly once: the counts read 1 after the first
            // round and 2 after the second.
            QCOMPARE(EngineRunner::proxyStops, attempt + 1);
            QCOMPARE(EngineRunner::storageStops, attempt + 1);
        }
    }

    // Another program that holds the port when the engine should listen there answers the
    // readiness probe, but is never sent the storage credentials.
    void aListenerThatIsNotTheEngineGetsNoCredentials()
    {
        // The empty file only has to exist, so that the start goes ahead; it is never run, because
        // the bound start function is the counting one.
        QFile executable(m_dir.filePath("proxy"));
        QVERIFY(executable.open(QIODevice::WriteOnly));
        executable.close();
        QTcpServer impostor;
        QByteArray received;
        connect(&impostor, &QTcpServer::newConnection, this, [&] {
            while (QTcpSocket *socket = impostor.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, this, [&received, socket] { received += socket->readAll(); });
        });
        EngineRunner::impostor = &impostor;
        StreamEngine engine(m_bridge, executable.fileName());

        const QString error = QCoro::waitFor(configureError(&engine, QStringLiteral("demo"), QStringLiteral("q1.secret")));
        QVERIFY2(error.startsWith(QStringLiteral("The streaming engine cannot be reached: ")), qPrintable(error));
        // Shows that the impostor really got the port. Otherwise an empty buffer below would prove
        // nothing.
        QVERIFY(impostor.isListening());
        QCOMPARE(EngineRunner::starts, 1);
        // Runs the event loop a little longer, so bytes still under way would land in the buffer
        // before it is checked.
        QTest::qWait(100);
        QVERIFY2(received.isEmpty(), received.constData());
        QVERIFY(!engine.isStarted());
        QCOMPARE(EngineRunner::proxyStops, 1);
    }

private:
    SecurityBridge m_bridge;
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(StreamEngineTest)
#include "StreamEngineTest.moc"
