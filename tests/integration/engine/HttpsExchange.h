#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSslCertificate>

#include <utility>

// A raw HTTP/1.1 client over TLS for talking to the engine byte for byte: the request line
// goes out exactly as written (no URL normalisation), and the answer is checked against its
// Content-Length, so a response ended early is visible as incomplete.
struct HttpReply
{
    bool received = false; // a status line arrived
    int status = 0;
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
    bool complete = false; // the body has all the bytes Content-Length announced
    QSslCertificate certificate;

    QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
};

namespace HttpsExchange {
using Headers = QList<std::pair<QByteArray, QByteArray>>;

QByteArray request(const QByteArray &method, const QByteArray &target, const Headers &headers,
                   const QByteArray &body = {}, bool keepAlive = false);
HttpReply send(int port, const QByteArray &request, bool head = false);
// Sends the requests one after another on one connection, each after the previous answer.
QList<HttpReply> sendOnOneConnection(int port, const QList<QByteArray> &requests);
}
