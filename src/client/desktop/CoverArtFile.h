#pragma once

#include <QString>

// The cover art of a title from the poster cache, as a plain image file other programs can
// read (the cache's own files carry Qt's headers). Written once into `artFolder`, named by a
// digest of the code (a code from the backend never becomes part of a path); an empty string
// while the cache holds no cover for the title.
QString coverArtFile(const QString &posterCacheFolder, const QString &artFolder, const QString &titleCode);
