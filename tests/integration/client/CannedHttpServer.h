#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QTcpServer>

// A loopback HTTP/1.1 server that answers every request with the same raw bytes and then
// closes the connection, for answers the real backend never gives (HTML error pages,
// bodies cut short). It records the requests it received.
class CannedHttpServer : public QObject
{
    Q_OBJECT

public:
    struct Request
    {
        QByteArray method;
        QByteArray target;
        QMap<QByteArray, QByteArray> headers;  // names lower-cased
        QByteArray body;
    };

    CannedHttpServer();

    // `rawResponse` is sent as it is: status line, headers, blank line, body.
    void answer(const QByteArray &rawResponse) { m_response = rawResponse; }
    // A complete response with a correct Content-Length.
    void answer(int status, const QByteArray &body, const QByteArray &contentType = "application/json");
    // Requests whose target starts with `targetPrefix` get this answer instead.
    void answerFor(const QByteArray &targetPrefix, int status, const QByteArray &body);
    // Requests whose target starts with `targetPrefix` are answered after `milliseconds`.
    void delay(const QByteArray &targetPrefix, int milliseconds) { m_delays.append({targetPrefix, milliseconds}); }
    // Accepts connections but never answers.
    void answerNever() { m_silent = true; }

    QString baseUrl() const;
    const QList<Request> &requests() const { return m_requests; }

private:
    void serve(QTcpSocket *socket);
    static QByteArray rawResponse(int status, const QByteArray &body, const QByteArray &contentType);

    QTcpServer m_server;
    QByteArray m_response;
    QList<std::pair<QByteArray, QByteArray>> m_routes;
    QList<std::pair<QByteArray, int>> m_delays;
    bool m_silent = false;
    QList<Request> m_requests;
};
