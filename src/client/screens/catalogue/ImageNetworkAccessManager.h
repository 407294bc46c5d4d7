#pragma once

#include <QNetworkAccessManager>

class ImageDiskCache;

// The network access of the QML image loader: every poster goes through one bounded disk
// cache in the per-user cache folder and is served from it without asking the server
// again, so a second start shows cached posters offline. Cover-art requests get their
// own headers, cache key and failure line (CoverArtRequest, ImageDiskCache).
class ImageNetworkAccessManager : public QNetworkAccessManager
{
    Q_OBJECT

public:
    static constexpr qint64 CacheBytes = 256LL * 1024 * 1024;

    ImageNetworkAccessManager(const QString &cacheDir, QObject *parent = nullptr);

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request,
                                 QIODevice *outgoingData) override;

private:
    ImageDiskCache *m_cache;
};
