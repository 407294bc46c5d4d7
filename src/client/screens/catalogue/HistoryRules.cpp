/*
 * Picks the texts shown for a watch-history entry. Each text may come from one of two keys, and
 * present() gives the lookups a single test for a usable value.
 */
#include "screens/catalogue/HistoryRules.h"

#include "data/TitleModel.h"

namespace HistoryRules {

namespace {

// A missing key and a null value both come back invalid, so callers need to check only isValid().
QVariant present(const QVariantMap &entry, const char *key)
{
    const QVariant value = entry.value(QLatin1String(key));
    return value.isNull() ? QVariant() : value;
}

QString firstText(const QVariantMap &entry, const char *first, const char *second, const QString &fallback)
{
    // The first present key wins, even when its text is empty but not null.
    for (const char *key : {first, second}) {
        if (const QVariant value = present(entry, key); value.isValid())
            return value.toString();
    }
    return fallback;
}

// A whole number, or 0 when the value does not read as one.
qint64 integerOf(const QVariant &value)
{
    bool ok = false;
    // Going through text accepts numbers and numeric texts alike: " 12 " gives 12, "12.5" gives 0.
    const qint64 number = value.toString().trimmed().toLongLong(&ok);
    return ok ? number : 0;
}

}

QString title(const QVariantMap &entry)
{
    return firstText(entry, "name_vi", "movie_title", QStringLiteral("N/A"));
}

QString poster(const QVariantMap &entry)
{
    return firstText(entry, "thumbnail_1", "movie_thumbnail", QString());
}

QString progressLine(const QVariantMap &entry, const SecurityBridge &bridge)
{
    const QVariant watched = present(entry, "last_watched_episode");
    if (!watched.isValid())
        return TitleModel::episodeProgressText(entry, bridge);
    QVariant total = present(entry, "total_episodes");
    // `episode_count` is used only when `total_episodes` is missing or null; a total of 0 does not
    // fall through to it.
    if (!total.isValid())
        total = present(entry, "episode_count");
    const qint64 episodes = total.isValid() ? integerOf(total) : 0;
    const QString line = QStringLiteral("Đang xem tập %1").arg(integerOf(watched));
    // Episode 3 of 12 ends in "3/12"; with an unknown or unreadable total it ends in "3".
    return episodes < 1 ? line : line + QStringLiteral("/%1").arg(episodes);
}

}
