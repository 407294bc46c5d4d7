#include "BackendFixture.h"
#include "support/OpenSockets.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

#include <httplib.h>

#include <atomic>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// The server under clients that connect and then stall: idle and slow connections, bursts
// of sign-ins, over plain HTTP and TLS.
class BackendServerTest : public QObject
{
    Q_OBJECT

private:
    static int connectTo(int port)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(quint16(port));
        inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    // Waits until the server closes the connection; false when it is still open at the end.
    static bool closedWithin(int fd, int timeoutMs)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            pollfd descriptor{fd, POLLIN, 0};
            if (::poll(&descriptor, 1, int(timeoutMs - timer.elapsed())) > 0) {
                char byte;
                const ssize_t received = ::recv(fd, &byte, 1, MSG_DONTWAIT);
                if (received == 0 || (received < 0 && errno != EAGAIN))
                    return true;
            }
        }
        return false;
    }

    struct Slowest
    {
        qint64 ms = 0;
        int failed = 0; // requests without an answer
    };

    // The slowest of `count` challenge requests, each on a new connection.
    static Slowest slowestChallenge(const BackendFixture &backend, int count)
    {
        Slowest slowest;
        for (int i = 0; i < count; ++i) {
            QElapsedTimer timer;
            timer.start();
            if (backend.get("/getChallenge").status != 200)
                ++slowest.failed;
            slowest.ms = qMax(slowest.ms, timer.elapsed());
        }
        return slowest;
    }

    static qint64 peakMemoryKiB(qint64 processId)
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(processId));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        const auto match = QRegularExpression("VmHWM:\\s+(\\d+) kB").match(QString::fromLatin1(status.readAll()));
        return match.hasMatch() ? match.captured(1).toLongLong() : -1;
    }

private slots:
    // Idle connections and connections that send their head a byte at a time hold no
    // worker: others are served at once, and the stalled ones are cut off after the time
    // limit for a request head.
    void slowAndIdleConnectionsDoNotStallOthers()
    {
        const BackendFixture backend;
        const int socketsBefore = openSocketCount(backend.serverProcessId());
        std::vector<int> idle;
        std::vector<int> slow;
        for (int i = 0; i < 24; ++i) {
            idle.push_back(connectTo(backend.port()));
            slow.push_back(connectTo(backend.port()));
            QVERIFY(idle.back() >= 0 && slow.back() >= 0);
        }
        std::atomic<bool> stop = false;
        std::thread trickle([&] {
            const QByteArray head = "GET /getChallenge HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Padding: ";
            for (qsizetype sent = 0; !stop; ++sent) {
                for (int fd : slow) {
                    const char byte = head.at(qMin(sent, head.size() - 1));
                    ::send(fd, &byte, 1, MSG_NOSIGNAL);
                }
                for (int tick = 0; tick < 10 && !stop; ++tick)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
        const auto cleanUp = qScopeGuard([&] {
            stop = true;
            trickle.join();
            for (int fd : idle)
                ::close(fd);
            for (int fd : slow)
                ::close(fd);
        });
        QElapsedTimer sinceConnect;
        sinceConnect.start();

        // The server has taken every stalled connection before the others are measured.
        QTRY_VERIFY(openSocketCount(backend.serverProcessId()) >= socketsBefore + int(idle.size() + slow.size()));
        const Slowest slowest = slowestChallenge(backend, 10);
        qInfo() << "10 requests beside 48 stalled connections: slowest" << slowest.ms << "ms," << slowest.failed << "failed";
        QCOMPARE(slowest.failed, 0);
        QVERIFY2(slowest.ms < 1000, qPrintable(QString::number(slowest.ms)));

        // A head has ten seconds in all, however slowly it trickles in.
        for (int fd : slow)
            QVERIFY(closedWithin(fd, 14000 - int(sinceConnect.elapsed())));
        for (int fd : idle)
            QVERIFY(closedWithin(fd, 14000 - int(sinceConnect.elapsed())));
        qInfo() << "stalled connections closed after" << sinceConnect.elapsed() << "ms";
        QCOMPARE(backend.get("/getChallenge").status, 200);
    }

    // A burst of sign-ins waits for a few hashing threads: memory stays bounded, other
    // requests are served meanwhile, and what does not fit is told to try later.
    void signInBurstIsBounded()
    {
        const BackendFixture backend;
        backend.addUser("dong@example.vn", "matkhau1");
        std::vector<int> statuses(48);
        std::vector<QString> messages(48);
        std::vector<std::thread> threads;
        for (size_t i = 0; i < statuses.size(); ++i) {
            threads.emplace_back([&, i] {
                const auto reply = backend.post(backend.identityPath("signInWithPassword"),
                                                R"({"email":"dong@example.vn","password":"matkhau1","returnSecureToken":true})");
                statuses[i] = reply.status;
                messages[i] = reply.error().value("message").toString();
            });
        }
        QTest::qWait(100);
        const Slowest slowest = slowestChallenge(backend, 5);
        for (std::thread &thread : threads)
            thread.join();
        const qint64 peakMiB = peakMemoryKiB(backend.serverProcessId()) / 1024;
        const auto signedIn = std::count(statuses.begin(), statuses.end(), 200);
        qInfo() << "48 parallel sign-ins:" << signedIn << "signed in, peak memory" << peakMiB
                << "MiB, slowest other request" << slowest.ms << "ms";
        QCOMPARE(slowest.failed, 0);
        for (size_t i = 0; i < statuses.size(); ++i) {
            if (statuses[i] != 200) {
                QCOMPARE(statuses[i], 400);
                QVERIFY2(messages[i].startsWith("TOO_MANY_ATTEMPTS_TRY_LATER"), qPrintable(messages[i]));
            }
        }
        QVERIFY(signedIn >= 8);
        QVERIFY2(peakMiB > 0 && peakMiB < 400, qPrintable(QString::number(peakMiB)));
        QVERIFY2(slowest.ms < 1500, qPrintable(QString::number(slowest.ms)));
    }

    // The same loop serves TLS: idle connections that never start a handshake hold nothing.
    void tlsIsServedBesideIdleConnections()
    {
        QTemporaryDir keys;
        const QString certificate = keys.path() + "/cert.pem";
        const QString key = keys.path() + "/key.pem";
        QProcess openssl;
        openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1",
                                  "-keyout", key, "-out", certificate});
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
            QSKIP("openssl cannot make a test certificate here");
        const BackendFixture backend({"--tls-cert", certificate, "--tls-key", key});
        std::vector<int> idle;
        for (int i = 0; i < 40; ++i)
            idle.push_back(connectTo(backend.port()));

        httplib::SSLClient client("127.0.0.1", backend.port());
        client.enable_server_certificate_verification(false);
        client.set_read_timeout(5);
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < 3; ++i) {
            const auto reply = client.Get("/getChallenge");
            QVERIFY(reply);
            QCOMPARE(reply->status, 200);
            QVERIFY(QJsonDocument::fromJson(QByteArray::fromStdString(reply->body)).object().contains("nonce"));
        }
        QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(!httplib::Client("127.0.0.1", backend.port()).Get("/getChallenge")); // no plain HTTP
        for (int fd : idle)
            ::close(fd);
    }
};

QTEST_GUILESS_MAIN(BackendServerTest)
#include "BackendServerTest.moc"
