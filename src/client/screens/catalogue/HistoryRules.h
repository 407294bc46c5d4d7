#pragma once

#include <QString>
#include <QVariantMap>

class SecurityBridge;

// What a row of the watch-history page shows of a history entry.
namespace HistoryRules {

// `name_vi`, else `movie_title`, else "N/A".
QString title(const QVariantMap &entry);
// `thumbnail_1`, else `movie_thumbnail`, else empty.
QString poster(const QVariantMap &entry);
// "Đang xem tập 7/12" (or without "/total" when no episode count is known) for an entry
// with a last watched episode; the title's episode progress text otherwise.
QString progressLine(const QVariantMap &entry, const SecurityBridge &bridge);

}
