#pragma once

#include "platform/AppPaths.h"
#include "screens/catalogue/ImageNetworkAccessManager.h"

#include <QDir>
#include <QQmlNetworkAccessManagerFactory>

// The QML engine's image loads through the poster cache in the per-user cache folder, as
// in the app.
class ImageCacheFactory : public QQmlNetworkAccessManagerFactory
{
public:
    QNetworkAccessManager *create(QObject *parent) override
    {
        return new ImageNetworkAccessManager(QDir(AppPaths::cacheDir()).filePath(QStringLiteral("images")), parent);
    }
};
