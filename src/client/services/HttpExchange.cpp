#include "services/HttpExchange.h"

#include "app/LoopbackCertificatePolicy.h"
#include "services/NetworkError.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <QCoro/QCoroNetworkReply>

#include <memory>

namespace {

// The coroutine resumes inside the reply's own "finished" signal, so the reply and its
// manager must outlive that emission: they are released through the event loop.
struct LaterDeleter
{
    void operator()(QObject *object) const { object->deleteLater(); }
};

QCoro::Task<HttpResponse> send(QNetworkRequest request, QByteArray verb, QByteArray body)
{
    std::unique_ptr<QNetworkAccessManager, LaterDeleter> manager(
        LoopbackCertificatePolicy::newNetworkAccessManager(nullptr));
    std::unique_ptr<QNetworkReply, LaterDeleter> reply(verb == "GET" ? manager->get(request)
                                                       : manager->sendCustomRequest(request, verb, body));
    co_await reply.get();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Errors below 100 are the connection's own (refused, closed early, TLS); from 100 on
    // Qt only labels an HTTP status that did arrive.
    const bool transportFailed = reply->error() != QNetworkReply::NoError && reply->error() < 100;
    if (!status.isValid() || transportFailed) {
        // Qt's text may quote the URL; its query can hold an API key, so it is dropped.
        QString message = reply->errorString();
        const QUrl url = reply->url();
        message.replace(url.toString(QUrl::FullyEncoded), url.toString(QUrl::RemoveQuery | QUrl::FullyEncoded));
        message.replace(url.toString(), url.toString(QUrl::RemoveQuery));
        throw NetworkError(message);
    }
    co_return HttpResponse{status.toInt(), reply->readAll()};
}

}

namespace HttpExchange {

QCoro::Task<HttpResponse> get(QNetworkRequest request)
{
    return send(std::move(request), "GET", {});
}

QCoro::Task<HttpResponse> post(QNetworkRequest request, QByteArray body)
{
    return send(std::move(request), "POST", std::move(body));
}

QCoro::Task<HttpResponse> patch(QNetworkRequest request, QByteArray body)
{
    return send(std::move(request), "PATCH", std::move(body));
}

QNetworkRequest request(const QUrl &url, const QByteArray &contentType)
{
    QNetworkRequest request(url);
    if (!contentType.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    return request;
}

}
