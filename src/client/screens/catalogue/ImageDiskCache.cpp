/*
 * Translates the address in lookups, stores, updates and removals into the image's cache key, then
 * leaves the work to QNetworkDiskCache. expect() has to run before the answer to a fetch is stored
 * and forget() after it, because keyOf() relies on that record when an address carries no
 * identity.
 */
#include "screens/catalogue/ImageDiskCache.h"

#include "screens/catalogue/CoverArtRequest.h"

void ImageDiskCache::expect(const QUrl &address, const QString &identity)
{
    m_expected[address] << identity;
}

void ImageDiskCache::forget(const QUrl &address, const QString &identity)
{
    auto found = m_expected.find(address);
    if (found == m_expected.end())
        return;
    // Removes one occurrence only: two running fetches of the same address and identity are listed
    // twice, and the slower one still needs its entry.
    found->removeOne(identity);
    if (found->isEmpty())
        m_expected.erase(found);
}

QUrl ImageDiskCache::keyOf(const QUrl &url) const
{
    QString identity = CoverArtRequest::identityOf(url);
    if (identity.isEmpty())
        identity = m_expected.value(url).value(0);
    return identity.isEmpty() ? url : CoverArtRequest::cacheKey(identity);
}

QNetworkCacheMetaData ImageDiskCache::keyed(QNetworkCacheMetaData metaData) const
{
    metaData.setUrl(keyOf(metaData.url()));
    return metaData;
}

QNetworkCacheMetaData ImageDiskCache::metaData(const QUrl &url)
{
    return QNetworkDiskCache::metaData(keyOf(url));
}

void ImageDiskCache::updateMetaData(const QNetworkCacheMetaData &metaData)
{
    QNetworkDiskCache::updateMetaData(keyed(metaData));
}

QIODevice *ImageDiskCache::data(const QUrl &url)
{
    return QNetworkDiskCache::data(keyOf(url));
}

bool ImageDiskCache::remove(const QUrl &url)
{
    return QNetworkDiskCache::remove(keyOf(url));
}

QIODevice *ImageDiskCache::prepare(const QNetworkCacheMetaData &metaData)
{
    return QNetworkDiskCache::prepare(keyed(metaData));
}
