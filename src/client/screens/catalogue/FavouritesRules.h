#pragma once

#include <QSet>
#include <QString>
#include <QVariantList>

// The rules of the favourites page: its ordering and its grid.
namespace FavouritesRules {

inline const QString NewestKey = QStringLiteral("newest");
inline const QString TitleKey = QStringLiteral("title");

// A sorted copy: badged titles first; then by `name_vi` for the key "title", otherwise
// newest first by `updated_at` (texts) or else `last_updated_ms` (integers), where mixed or
// missing values count as equal. The sort is stable.
QVariantList ordered(const QVariantList &rows, const QSet<QString> &badged, const QString &sortKey);

// The page's outer margin for a window this wide.
int outerMargin(double windowWidth);
constexpr double MaximumGridWidth = 1552;
int gridColumns(double gridWidth);

}
