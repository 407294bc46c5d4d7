#include "screens/catalogue/ImageNetworkAccessManager.h"

#include "screens/catalogue/CoverArtRequest.h"

#include <QLoggingCategory>
#include <QNetworkDiskCache>
#include <QNetworkReply>

Q_LOGGING_CATEGORY(lcImages, "quillora.images")

ImageNetworkAccessManager::ImageNetworkAccessManager(const QString &cacheDir, QObject *parent)
    : QNetworkAccessManager(parent)
{
    auto *cache = new QNetworkDiskCache(this);
    cache->setCacheDirectory(cacheDir);
    cache->setMaximumCacheSize(CacheBytes);
    setCache(cache);
}

QNetworkReply *ImageNetworkAccessManager::createRequest(Operation operation, const QNetworkRequest &request,
                                                        QIODevice *outgoingData)
{
    if (operation != GetOperation)
        return QNetworkAccessManager::createRequest(operation, request, outgoingData);
    const QString identity = CoverArtRequest::identityOf(request);
    QNetworkRequest prepared = CoverArtRequest::prepared(request);
    // Posters never change under their address: a cached copy is used as it is, however
    // old, and the server is not asked again.
    const bool cached = cache()->metaData(prepared.url()).isValid();
    prepared.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                          cached ? QNetworkRequest::AlwaysCache : QNetworkRequest::PreferNetwork);
    QNetworkReply *reply = QNetworkAccessManager::createRequest(operation, prepared, outgoingData);
    if (!identity.isEmpty()) {
        connect(reply, &QNetworkReply::finished, reply, [reply, identity] {
            if (reply->error() != QNetworkReply::NoError)
                qCDebug(lcImages).noquote() << CoverArtRequest::failureLine(identity, reply->url().toString(),
                                                                            reply->errorString());
        });
    }
    return reply;
}
