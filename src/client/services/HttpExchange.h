#pragma once

#include <QByteArray>
#include <QNetworkRequest>

#include <QCoro/QCoroTask>

// What came back from one HTTP request.
struct HttpResponse
{
    int status = 0;
    QByteArray body;
};

// One request on a network access manager of its own, closed when the answer is in.
// Any HTTP status is an answer; a request that got none throws NetworkError. No time
// limit is set unless the request carries one (QNetworkRequest::setTransferTimeout).
namespace HttpExchange {
// The limit of the calls that have an offline path (identity and token calls, document
// reads): a connection that moves nothing for this long (a captive portal, a stalled
// TLS handshake) is a network failure.
inline constexpr int TimeLimitMs = 15000;

QCoro::Task<HttpResponse> get(QNetworkRequest request);
QCoro::Task<HttpResponse> post(QNetworkRequest request, QByteArray body);
QCoro::Task<HttpResponse> patch(QNetworkRequest request, QByteArray body);

// A request with "Content-Type" set (empty: none).
QNetworkRequest request(const QUrl &url, const QByteArray &contentType = {});
}
