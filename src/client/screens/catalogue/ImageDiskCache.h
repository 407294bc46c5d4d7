#pragma once

#include <QHash>
#include <QNetworkDiskCache>
#include <QStringList>

// The posters' disk cache. A cover-art image is kept under "image_" and its cache
// identity (a title code, or a code with "_bg"), whatever address it came from; every
// other image under its address. Lookups name the identity in the address's marker; the
// stored answer names only the address, so the loader announces which identity a fetch of
// an address is for while it runs.
class ImageDiskCache : public QNetworkDiskCache
{
    Q_OBJECT

public:
    using QNetworkDiskCache::QNetworkDiskCache;

    void expect(const QUrl &address, const QString &identity);
    void forget(const QUrl &address, const QString &identity);

    QNetworkCacheMetaData metaData(const QUrl &url) override;
    void updateMetaData(const QNetworkCacheMetaData &metaData) override;
    QIODevice *data(const QUrl &url) override;
    bool remove(const QUrl &url) override;
    QIODevice *prepare(const QNetworkCacheMetaData &metaData) override;

private:
    QUrl keyOf(const QUrl &url) const;
    QNetworkCacheMetaData keyed(QNetworkCacheMetaData metaData) const;

    // Identities of the cover-art fetches running, by address. Two identities fetching one
    // address get the same image, so either may take an answer.
    QHash<QUrl, QStringList> m_expected;
};
