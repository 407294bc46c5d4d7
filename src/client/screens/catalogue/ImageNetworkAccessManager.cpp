/*
 * Hooks into the creation of requests to choose between the disk cache and the network for GETs,
 * which is how the image loader fetches posters. For cover art it also brackets the fetch with
 * expect() and forget() on the disk cache, so that the answer is stored under its identity. Other
 * operations pass through unchanged.
 */
#include "screens/catalogue/ImageNetworkAccessManager.h"

#include "screens/catalogue/CoverArtRequest.h"
#include "screens/catalogue/ImageDiskCache.h"

#include <QLoggingCategory>
#include <QNetworkReply>

Q_LOGGING_CATEGORY(lcImages, "quillora.images")

ImageNetworkAccessManager::ImageNetworkAccessManager(const QString &cacheDir, QObject *parent)
    : QNetworkAccessManager(parent)
    , m_cache(new ImageDiskCache(this))
{
    m_cache->setCacheDirectory(cacheDir);
    m_cache->setMaximumCacheSize(CacheBytes);
    setCache(m_cache);
}

QNetworkReply *ImageNetworkAccessManager::createRequest(Operation operation, const QNetworkRequest &request,
                                                        QIODevice *outgoingData)
{
    if (operation != GetOperation)
        return QNetworkAccessManager::createRequest(operation, request, outgoingData);
    const QString identity = CoverArtRequest::identityOf(request.url());
    QNetworkRequest prepared = CoverArtRequest::prepared(request);
    // Posters never change under their cache key: a cached copy is used as it is, however
    // old, and the server is not asked again.
    const bool cached = cache()->metaData(prepared.url()).isValid();
    // AlwaysCache never goes to the network and fails when nothing is stored, so it is set only
    // after the lookup above found a valid entry.
    prepared.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                          cached ? QNetworkRequest::AlwaysCache : QNetworkRequest::PreferNetwork);
    const QUrl address = prepared.url().adjusted(QUrl::RemoveFragment);
    // Announced before the request is created, so the identity is known by the time the cache is
    // handed the answer.
    if (!identity.isEmpty())
        m_cache->expect(address, identity);
    QNetworkReply *reply = QNetworkAccessManager::createRequest(operation, prepared, outgoingData);
    if (!identity.isEmpty()) {
        connect(reply, &QNetworkReply::finished, this, [this, reply, identity, address] {
            // Runs for failed fetches too; otherwise the identity would stay listed for this
            // address.
            m_cache->forget(address, identity);
            if (reply->error() != QNetworkReply::NoError)
                qCDebug(lcImages).noquote() << CoverArtRequest::failureLine(identity, address.toString(), reply->errorString());
        });
    }
    return reply;
}
