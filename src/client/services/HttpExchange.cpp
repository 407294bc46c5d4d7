#include "services/HttpExchange.h"

#include "platform/LoopbackCertificatePolicy.h"
#include "services/NetworkError.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScopeGuard>

#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroNetworkReply>

#include <memory>

namespace {

// The coroutine resumes inside the reply's own "finished" signal, so the reply and its
// manager must outlive that emission: they are released through the event loop.
struct LaterDeleter
{
    void operator()(QObject *object) const { object->deleteLater(); }
};

// At most this much of an answer waits in the reply between two reads.
constexpr qint64 PieceSize = 1 << 20;

// The body in one piece. Joining tens of megabytes takes longer than a frame, so a body
// of several pieces is joined on a pool thread.
QCoro::Task<QByteArray> joined(QByteArrayList pieces)
{
    pieces.removeAll(QByteArray());
    if (pieces.size() <= 1)
        co_return pieces.value(0);
    const auto joinAll = [pieces] { return pieces.join(); };
    co_return co_await QtConcurrent::run(joinAll);
}

QCoro::Task<HttpResponse> send(QNetworkRequest request, QByteArray verb, QByteArray body)
{
    std::unique_ptr<QNetworkAccessManager, LaterDeleter> manager(
        LoopbackCertificatePolicy::newNetworkAccessManager(nullptr));
    std::unique_ptr<QNetworkReply, LaterDeleter> reply(verb == "GET" ? manager->get(request)
                                                       : manager->sendCustomRequest(request, verb, body));
    // A large answer arrives in many pieces: each is taken as it comes, so the UI thread
    // never copies much of it at once (one read of a 40 MB sync answer took 200 ms).
    reply->setReadBufferSize(PieceSize);
    QByteArrayList pieces;
    const QMetaObject::Connection collector = QObject::connect(
        reply.get(), &QIODevice::readyRead, reply.get(), [&pieces, &reply] { pieces.append(reply->readAll()); });
    // The reply outlives this frame by a turn of the event loop: the collector must not.
    const auto stopCollecting = qScopeGuard([&collector] { QObject::disconnect(collector); });
    co_await reply.get();
    pieces.append(reply->readAll());

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Errors below 100 are the connection's own (refused, closed early, TLS); from 100 on
    // Qt only labels an HTTP status that did arrive.
    const bool transportFailed = reply->error() != QNetworkReply::NoError && reply->error() < 100;
    if (!status.isValid() || transportFailed) {
        // Qt's text may quote the URL; its query can hold an API key, so it is dropped.
        QString message = reply->error() == QNetworkReply::OperationCanceledError && request.transferTimeout() > 0
            ? QStringLiteral("no answer within %1 s").arg(request.transferTimeout() / 1000)
            : reply->errorString();
        const QUrl url = reply->url();
        message.replace(url.toString(QUrl::FullyEncoded), url.toString(QUrl::RemoveQuery | QUrl::FullyEncoded));
        message.replace(url.toString(), url.toString(QUrl::RemoveQuery));
        throw NetworkError(message);
    }
    const QByteArray received = co_await joined(pieces);
    co_return HttpResponse{status.toInt(), received};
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
