#pragma once

#include <QString>

class QNetworkRequest;

// CoverArtWidget's image requests: its URL carries a marker (the fragment, which never
// reaches the server) naming the cache identity, so the shared image loader can send the
// widget's request headers and write its failure line.
namespace CoverArtRequest {

QString markedUrl(const QString &url, const QString &identity);
// The identity a marked request names; empty for other requests.
QString identityOf(const QNetworkRequest &request);
// A marked request: marker removed, the three cover-art headers set. Others unchanged.
QNetworkRequest prepared(const QNetworkRequest &request);
// The debug line written when a cover-art image fails to load.
QString failureLine(const QString &identity, const QString &url, const QString &error);

}
