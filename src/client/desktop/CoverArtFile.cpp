/*
 * Copies a title's cached cover into a folder of plain image files and returns the path of the
 * copy. An earlier copy is found by its name and returned without opening the cache. A step that
 * fails gives an empty string.
 */
#include "desktop/CoverArtFile.h"

#include "screens/catalogue/CoverArtRequest.h"
#include "screens/catalogue/ImageDiskCache.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QSaveFile>

#include <memory>

QString coverArtFile(const QString &posterCacheFolder, const QString &artFolder, const QString &titleCode)
{
    if (titleCode.isEmpty())
        return {};
    const QString name = QString::fromLatin1(QCryptographicHash::hash(titleCode.toUtf8(), QCryptographicHash::Sha1).toHex());
    const QDir folder(artFolder);
    // The extension depends on the image's format, unknown at this point, so any extension
    // matches.
    for (const QString &existing : folder.entryList({name + QStringLiteral(".*")}, QDir::Files))
        return folder.filePath(existing);

    ImageDiskCache cache;
    cache.setCacheDirectory(posterCacheFolder);
    const std::unique_ptr<QIODevice> cached(cache.data(CoverArtRequest::cacheKey(titleCode)));
    if (!cached)
        return {};
    QByteArray image = cached->readAll();
    QBuffer buffer(&image);
    const QByteArray format = QImageReader::imageFormat(&buffer);
    if (format.isEmpty())
        return {};
    folder.mkpath(QStringLiteral("."));
    const QString path = folder.filePath(name + u'.' + QString::fromLatin1(format));
    // QSaveFile puts the file in place only on commit, so a write that fails leaves no partial
    // cover for later calls to find.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(image) != image.size() || !file.commit())
        return {};
    return path;
}
