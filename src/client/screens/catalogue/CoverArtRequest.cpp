/*
 * Carries a cache identity inside an image URL and acts on it later. markedUrl() writes the
 * identity into the fragment, identityOf() reads it back, and prepared() uses that answer to
 * decide whether a request gets the extra headers.
 */
#include "screens/catalogue/CoverArtRequest.h"

#include <QNetworkRequest>
#include <QUrl>

namespace CoverArtRequest {

namespace {
const QString Marker = QStringLiteral("cover-art:");
}

QString markedUrl(const QString &url, const QString &identity)
{
    // An empty address stays empty; with a fragment added it would no longer read as "no image".
    if (url.isEmpty())
        return url;
    QUrl marked(url);
    marked.setFragment(Marker + identity);
    return marked.toString();
}

QString identityOf(const QUrl &url)
{
    const QString fragment = url.fragment();
    // A marker with nothing after it also gives an empty text, so prepared() treats it like an
    // unmarked address.
    return fragment.startsWith(Marker) ? fragment.mid(Marker.size()) : QString();
}

QNetworkRequest prepared(const QNetworkRequest &request)
{
    if (identityOf(request.url()).isEmpty())
        return request;
    // Working on a copy keeps the request's other settings.
    QNetworkRequest plain(request);
    plain.setRawHeader("User-Agent",
                       "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
                       "Chrome/91.0.4472.124 Safari/537.36");
    plain.setRawHeader("Accept", "image/webp,image/apng,image/*,*/*;q=0.8");
    plain.setRawHeader("Accept-Language", "en-US,en;q=0.9");
    return plain;
}

QUrl cacheKey(const QString &identity)
{
    QUrl key;
    key.setScheme(QStringLiteral("quillora-image"));
    key.setPath(QStringLiteral("image_") + identity);
    return key;
}

QString failureLine(const QString &identity, const QString &url, const QString &error)
{
    return QStringLiteral("CoverArtWidget[") + identity + QStringLiteral("]: Failed to load from ") + url
        + QStringLiteral(": ") + error;
}

}
