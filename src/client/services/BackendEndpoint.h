#pragma once

#include <QString>
#include <QUrl>

// The backend's functions base URL. Function names (and their queries) are appended to it
// directly, with the one "/" between them that a base without a trailing slash lacks.
class BackendEndpoint
{
public:
    explicit BackendEndpoint(QUrl baseUrl);

    // `nameAndQuery` is taken as given, e.g. "getMovieData?collectionName=movies2&docId=x".
    QUrl url(const QString &nameAndQuery) const;

private:
    QString m_base;
};
