#pragma once

#include <QString>

class QNetworkRequest;
class QUrl;

// CoverArtWidget's image requests: its URL carries a marker (the fragment, which never
// reaches the server) naming the cache identity, so the shared image loader can send the
// widget's request headers and write its failure line.
namespace CoverArtRequest {

QString markedUrl(const QString &url, const QString &identity);
// The identity a marked address names; empty for other addresses.
QString identityOf(const QUrl &url);
// A marked request with the three cover-art headers set (the marker stays: it is never
// sent, and the cache keys the image by it). Others unchanged.
QNetworkRequest prepared(const QNetworkRequest &request);
// The disk cache's key of a cover-art image: "image_" and its identity.
QUrl cacheKey(const QString &identity);
// The debug line written when a cover-art image fails to load.
QString failureLine(const QString &identity, const QString &url, const QString &error);

}
