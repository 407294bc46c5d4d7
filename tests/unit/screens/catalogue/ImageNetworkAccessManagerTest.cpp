/*
 * Runs ImageNetworkAccessManager against a local HTTP server to see which image requests reach the
 * network and which are answered from the disk cache. PosterServer answers any path with the same
 * PNG and keeps what it was sent; fetch() runs the event loop that serves both ends in one thread.
 * The tests count the recorded requests after their fetches, so the order of fetches within a test
 * matters.
 */
#include "screens/catalogue/CoverArtRequest.h"
#include "screens/catalogue/ImageNetworkAccessManager.h"

#include <QBuffer>
#include <QImage>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A one-image HTTP server that remembers the request heads it was sent.
class PosterServer : public QObject
{
public:
    PosterServer()
    {
        // Encoded once into m_png; the first test recognises the image by its size of 8 by 12.
        QImage image(8, 12, QImage::Format_RGB32);
        image.fill(Qt::red);
        QBuffer buffer(&m_png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        // No port is given, so the system picks a free one and url() has to ask for it.
        m_server.listen(QHostAddress::LocalHost);
        // Connecting to lambdas needs no slots, so the class does without Q_OBJECT. The context
        // object ends the connection when it is destroyed.
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket *socket = m_server.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                // Each read is stored as one request, on the footing that a small head arrives in
                // one piece.
                m_requests << socket->readAll();
                // Connection: close ends the exchange after one answer, so the next request comes
                // on a new connection.
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: "
                              + QByteArray::number(m_png.size()) + "\r\nConnection: close\r\n\r\n" + m_png);
                socket->disconnectFromHost();
            });
        });
    }

    QString url(const char *path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path); }
    void stop() { m_server.close(); }
    QList<QByteArray> requests() const { return m_requests; }

private:
    QTcpServer m_server;
    QByteArray m_png;
    QList<QByteArray> m_requests;
};

QByteArray fetch(QNetworkAccessManager &manager, const QString &url, QNetworkReply::NetworkError *error = nullptr)
{
    QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(url)));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    // A reply may already be finished here, and waiting for a signal that has passed would take
    // the full 5 seconds.
    if (!reply->isFinished())
        finished.wait(5000);
    if (error)
        *error = reply->error();
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    return body;
}

}

class ImageNetworkAccessManagerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void secondStartServesCachedPostersWithoutTheServer()
    {
        QTemporaryDir cache;
        PosterServer server;
        const QString url = server.url("/media/posters/p1.png");
        {
            // The inner scope destroys the first manager before the second opens the same folder.
            ImageNetworkAccessManager firstRun(cache.path());
            QVERIFY(!QImage::fromData(fetch(firstRun, url)).isNull());
        }
        server.stop();
        ImageNetworkAccessManager secondRun(cache.path());
        // Starts as an error, so the NoError below must have come from the reply.
        QNetworkReply::NetworkError error = QNetworkReply::UnknownNetworkError;
        const QImage image = QImage::fromData(fetch(secondRun, url, &error));
        QCOMPARE(error, QNetworkReply::NoError);
        QCOMPARE(image.size(), QSize(8, 12));
        QCOMPARE(server.requests().size(), 1);
    }

    void coverArtSendsItsHeadersAndNotItsMarker()
    {
        QTemporaryDir cache;
        PosterServer server;
        ImageNetworkAccessManager manager(cache.path());
        fetch(manager, CoverArtRequest::markedUrl(server.url("/a.png?x=1"), "folder_L_bg"));
        fetch(manager, server.url("/b.png"));
        QCOMPARE(server.requests().size(), 2);
        const QByteArray cover = server.requests().at(0);
        // The whole request line is compared: x=1 is still in it and nothing has been added for
        // the identity folder_L_bg.
        QVERIFY(cover.startsWith("GET /a.png?x=1 HTTP/1.1\r\n"));
        QVERIFY(cover.contains("User-Agent: Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
                               "Chrome/91.0.4472.124 Safari/537.36\r\n"));
        QVERIFY(cover.contains("Accept: image/webp,image/apng,image/*,*/*;q=0.8\r\n"));
        QVERIFY(cover.contains("Accept-Language: en-US,en;q=0.9\r\n"));
        // Request 1 is the unmarked /b.png, which must go out without the cover art's user agent.
        QVERIFY(!server.requests().at(1).contains("Chrome/91"));
    }

    void coverArtIsCachedByItsIdentity()
    {
        QTemporaryDir cache;
        PosterServer server;
        {
            ImageNetworkAccessManager firstRun(cache.path());
            // Two requests fill the cache: /old.png under c1 and /plain.png under its own address.
            fetch(firstRun, CoverArtRequest::markedUrl(server.url("/old.png"), "c1"));
            fetch(firstRun, server.url("/plain.png"));
        }
        ImageNetworkAccessManager manager(cache.path());
        // The same identity under another address comes from the cache.
        QVERIFY(!QImage::fromData(fetch(manager, CoverArtRequest::markedUrl(server.url("/new.png"), "c1"))).isNull());
        QCOMPARE(server.requests().size(), 2);
        // Another identity of the same address is an image of its own.
        fetch(manager, CoverArtRequest::markedUrl(server.url("/old.png"), "c1_bg"));
        QCOMPARE(server.requests().size(), 3);
        QVERIFY(server.requests().at(2).startsWith("GET /old.png HTTP/1.1\r\n"));
        // Other images stay keyed by their address.
        fetch(manager, server.url("/plain.png"));
        QCOMPARE(server.requests().size(), 3);
        fetch(manager, server.url("/other.png"));
        QCOMPARE(server.requests().size(), 4);
    }

    void failureLine()
    {
        QCOMPARE(CoverArtRequest::failureLine("c1_bg", "http://h/p.png", "Not found"),
                 "CoverArtWidget[c1_bg]: Failed to load from http://h/p.png: Not found");
    }
};

QTEST_GUILESS_MAIN(ImageNetworkAccessManagerTest)
#include "ImageNetworkAccessManagerTest.moc"
