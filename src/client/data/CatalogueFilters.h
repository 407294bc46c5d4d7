#pragma once

#include <QString>
#include <QVariant>

#include <optional>

// The SQL texts of the catalogue lists: filter conditions, sort orders and the search
// condition. Every text here is fixed; user input only ever reaches SQL as a bound argument.
namespace CatalogueFilters {

// "1=1" followed by the conditions of the type ("movie", "series") and category
// ("Anime", "MoviesAndAnimes", any other non-empty text), joined with " AND ".
QString filterConditions(const QString &type, const QString &category);

// The ORDER BY text of a sort key (compared lower-cased; unknown keys sort as "newest").
QString orderByForSortKey(const QString &sortKey);

struct SearchCondition
{
    QString where;
    QString argument;
};

// The condition and its one argument for searching `field` for `query`; none when the
// trimmed query is empty and the field is not "group_name".
std::optional<SearchCondition> searchCondition(const QString &query, const QString &field);

}
