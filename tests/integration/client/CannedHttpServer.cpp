/*
 * Listens on the loopback address and plays back prepared answers. Incoming bytes go to serve(),
 * which gathers them per socket until a request is whole, records it and then chooses the response
 * and its delay from the prefixes set by the test. All this runs on the event loop of the server's
 * thread, so the test has to keep that loop running while it waits, as awaitTask() does.
 */
#include "CannedHttpServer.h"

#include <QTcpSocket>
#include <QTimer>

CannedHttpServer::CannedHttpServer()
{
    // Port 0 lets the system pick a free port, which baseUrl() then reads back.
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
        }
    });
}

void CannedHttpServer::answer(int status, const QByteArray &body, const QByteArray &contentType)
{
    m_response = rawResponse(status, body, contentType);
}

void CannedHttpServer::answerFor(const QByteArray &targetPrefix, int status, const QByteArray &body)
{
    m_routes.append({targetPrefix, rawResponse(status, body, "application/json")});
}

QByteArray CannedHttpServer::rawResponse(int status, const QByteArray &body, const QByteArray &contentType)
{
    return "HTTP/1.1 " + QByteArray::number(status) + " Canned\r\nContent-Type: " + contentType
        + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

QString CannedHttpServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
}

void CannedHttpServer::serve(QTcpSocket *socket)
{
    QByteArray buffered = socket->property("buffered").toByteArray() + socket->readAll();
    // A request may arrive in several pieces, so what has come so far stays with its socket until
    // the next readyRead.
    socket->setProperty("buffered", buffered);
    const qsizetype headerEnd = buffered.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    Request request;
    const QList<QByteArray> lines = buffered.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    for (const QByteArray &line : lines.mid(1)) {
        const qsizetype colon = line.indexOf(':');
        request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    const qsizetype length = request.headers.value("content-length", "0").toLongLong();
    // The 4 is the blank line "\r\n\r\n". With headerEnd at 100 and a Content-Length of 20, the
    // request is whole at 124 bytes.
    if (buffered.size() < headerEnd + 4 + length)
        return;
    request.body = buffered.mid(headerEnd + 4, length);
    m_requests.append(request);
    socket->setProperty("buffered", QByteArray());
    if (m_silent)
        return;
    QByteArray response = m_response;
    // The loop does not stop at a match, so of several matching prefixes the one added last wins.
    for (const auto &[prefix, routed] : std::as_const(m_routes)) {
        if (request.target.startsWith(prefix))
            response = routed;
    }
    int delayMs = 0;
    for (const auto &[prefix, milliseconds] : std::as_const(m_delays)) {
        if (request.target.startsWith(prefix))
            delayMs = milliseconds;
    }
    // With the socket as context, the answer is dropped if the socket is destroyed during the
    // delay.
    QTimer::singleShot(delayMs, socket, [socket, response] {
        socket->write(response);
        socket->disconnectFromHost();
    });
}
