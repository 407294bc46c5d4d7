#include "HttpsExchange.h"

#include <QElapsedTimer>
#include <QSslSocket>

namespace {

// Applies to the handshake and, counted afresh, to each reply.
constexpr int TimeoutMs = 30000;

bool readMore(QSslSocket &socket, QByteArray &buffer, const QElapsedTimer &clock)
{
    const int left = int(TimeoutMs - clock.elapsed());
    // A wait can fail because the peer closed right after its last bytes, so the socket is checked
    // again before giving up. Zero or less never reaches waitForReadyRead(), where -1 means no
    // limit.
    if (socket.bytesAvailable() == 0 && (left <= 0 || !socket.waitForReadyRead(left))
        && socket.bytesAvailable() == 0)
        return false; // closed by the peer, or timed out
    buffer += socket.readAll();
    return true;
}

// Reads one response from `buffer` + socket; leaves any following bytes in `buffer`.
HttpReply readReply(QSslSocket &socket, QByteArray &buffer, bool head)
{
    HttpReply reply;
    reply.certificate = socket.peerCertificate();
    QElapsedTimer clock;
    clock.start();
    qsizetype headerEnd;
    // Bytes left over from the previous reply may already hold a full header block, so search
    // before reading.
    while ((headerEnd = buffer.indexOf("\r\n\r\n")) < 0) {
        if (clock.elapsed() > TimeoutMs || !readMore(socket, buffer, clock))
            return reply;
    }
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    buffer.remove(0, headerEnd + 4);
    const QList<QByteArray> statusLine = lines.first().trimmed().split(' ');
    reply.received = statusLine.size() >= 2;
    reply.status = statusLine.value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0) {
            const QByteArray name = lines[i].left(colon).trimmed().toLower();
            const QByteArray value = lines[i].mid(colon + 1).trimmed();
            reply.headers[name] = reply.headers.contains(name) ? reply.headers[name] + ", " + value : value;
        }
    }
    bool hasLength = false;
    const qint64 length = reply.header("Content-Length").toLongLong(&hasLength);
    // These replies carry no body even when Content-Length announces one; waiting for it would run
    // into the timeout.
    if (head || reply.status == 204 || reply.status == 304) {
        reply.complete = true;
        return reply;
    }
    // Without a Content-Length the body runs until the peer closes or time is up, and complete
    // stays false.
    while (!hasLength || buffer.size() < length) {
        if (clock.elapsed() > TimeoutMs || !readMore(socket, buffer, clock))
            break;
    }
    // With a length of 5 and 12 bytes buffered, the body takes 5 and the other 7 stay for the next
    // reply.
    const qint64 taken = hasLength ? std::min<qint64>(length, buffer.size()) : buffer.size();
    reply.body = buffer.left(taken);
    buffer.remove(0, taken);
    reply.complete = hasLength && reply.body.size() == length;
    return reply;
}

bool connectTo(QSslSocket &socket, int port)
{
    // The handshake accepts any certificate; the reply carries it for the caller to inspect.
    socket.setPeerVerifyMode(QSslSocket::VerifyNone);
    socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), quint16(port));
    return socket.waitForEncrypted(TimeoutMs);
}

}

namespace HttpsExchange {

QByteArray request(const QByteArray &method, const QByteArray &target, const Headers &headers,
                   const QByteArray &body, bool keepAlive)
{
    QByteArray text = method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (const auto &[name, value] : headers)
        text += name + ": " + value + "\r\n";
    if (!body.isEmpty() || method == "POST")
        text += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    text += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    return text + "\r\n" + body;
}

HttpReply send(int port, const QByteArray &request, bool head)
{
    QSslSocket socket;
    if (!connectTo(socket, port))
        return {};
    socket.write(request);
    QByteArray buffer;
    return readReply(socket, buffer, head);
}

QList<HttpReply> sendOnOneConnection(int port, const QList<QByteArray> &requests)
{
    QSslSocket socket;
    QList<HttpReply> replies;
    if (!connectTo(socket, port))
        return replies;
    QByteArray buffer;
    for (const QByteArray &request : requests) {
        socket.write(request);
        replies << readReply(socket, buffer, request.startsWith("HEAD "));
    }
    return replies;
}

}
