/*
 * Builds the SQL fragments of catalogue queries: the filter conditions, the sort order, and a
 * search condition with its value to bind. The search text goes only into the bound value; types,
 * categories, sort keys and field names merely choose between fixed pieces of SQL. An unknown sort
 * key or field falls back to a default instead of failing.
 */
#include "data/CatalogueFilters.h"

#include "data/VietnameseFold.h"

#include <QStringList>

namespace CatalogueFilters {

namespace {
const QString MovieCondition =
    QStringLiteral("(format LIKE '%Movie%' OR format LIKE '%Điện ảnh%' OR episode_count = 1)");
// A count of 0 is treated as a series. So a format naming neither movie word is a series with 0 or
// 12 episodes and a movie with 1, while a "Movie" format with 12 episodes stays a movie.
const QString SeriesCondition = QStringLiteral(
    "(format NOT LIKE '%Movie%' AND format NOT LIKE '%Điện ảnh%' AND (episode_count > 1 OR episode_count = 0))");
const QString AnimeCondition =
    QStringLiteral("(genres LIKE '%Anime%' OR group_name LIKE '%Anime%' OR genres LIKE '%Nhật Bản%')");
const QString NonAnimeCondition = QStringLiteral("(genres NOT LIKE '%Anime%' AND group_name NOT LIKE '%Anime%')");

// A LIKE pattern matching any text that contains `text` as typed: the user's "%", "_" and
// "\" are escaped, so they match only themselves.
QString containsPattern(QString text)
{
    // The backslash goes first, or the ones added for "%" and "_" would be doubled. The text 50%_a
    // becomes %50\%\_a%, which works only in a LIKE with ESCAPE '\'.
    text.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
        .replace(QLatin1Char('%'), QLatin1String("\\%"))
        .replace(QLatin1Char('_'), QLatin1String("\\_"));
    return QLatin1Char('%') + text + QLatin1Char('%');
}
}

QString filterConditions(const QString &type, const QString &category)
{
    // Keeps the result a valid condition when neither argument adds a filter.
    QStringList conditions{QStringLiteral("1=1")};
    if (type == QLatin1String("movie"))
        conditions << MovieCondition;
    else if (type == QLatin1String("series"))
        conditions << SeriesCondition;
    // An empty category filters nothing, while any other name not listed here leaves anime out.
    if (category == QLatin1String("Anime"))
        conditions << AnimeCondition;
    else if (category == QLatin1String("MoviesAndAnimes"))
        conditions << QStringLiteral("(%1 OR %2)").arg(MovieCondition, AnimeCondition);
    else if (!category.isEmpty())
        conditions << NonAnimeCondition;
    return conditions.join(QStringLiteral(" AND "));
}

QString orderByForSortKey(const QString &sortKey)
{
    const QString key = sortKey.toLower();
    if (key == QLatin1String("title"))
        return QStringLiteral("TRIM(LOWER(name_vi)) ASC");
    if (key == QLatin1String("title_desc"))
        return QStringLiteral("TRIM(LOWER(name_vi)) DESC");
    // SQLite sorts NULL below every number, so the CASE term puts titles without a year last in
    // both directions.
    if (key == QLatin1String("year"))
        return QStringLiteral("CASE WHEN year IS NULL THEN 1 ELSE 0 END, year DESC, last_updated_ms DESC");
    if (key == QLatin1String("year_asc"))
        return QStringLiteral("CASE WHEN year IS NULL THEN 1 ELSE 0 END, year ASC, last_updated_ms ASC");
    // The _id gives titles with the same timestamp a fixed order.
    return QStringLiteral("last_updated_ms DESC, _id DESC");
}

std::optional<SearchCondition> searchCondition(const QString &query, const QString &field)
{
    const QString trimmed = query.trimmed();
    const QString column = field.toLower();
    // An empty group_name is a real search, for titles whose group is the empty string; for other
    // fields an empty query means no condition.
    if (trimmed.isEmpty() && column != QLatin1String("group_name"))
        return std::nullopt;
    // LIKE already ignores the case of ASCII letters, the only ones SQLite's LOWER folds:
    // lowering every stored name first cost a 20,000-title search two thirds of its count.
    if (column == QLatin1String("name_vi"))
        return SearchCondition{QStringLiteral("name_vi_no_accent LIKE ? ESCAPE '\\'"),
                               containsPattern(foldVietnamese(trimmed))};
    // These two match the whole value with "=", so wildcards have no meaning and nothing is
    // escaped.
    if (column == QLatin1String("code") || column == QLatin1String("group_name"))
        return SearchCondition{column + QStringLiteral(" = ?"), trimmed};
    const QString searched = (column == QLatin1String("name_en") || column == QLatin1String("genres"))
                                 ? column
                                 : QStringLiteral("name_vi");
    return SearchCondition{QStringLiteral("LOWER(%1) LIKE LOWER(?) ESCAPE '\\'").arg(searched),
                           containsPattern(trimmed.toLower())};
}

}
