/*
 * Orders favourite rows and works out the page's grid measures. ordered() first copies each row's
 * sort keys into an Entry, sorts those, and then gives back the untouched rows in the new order.
 */
#include "screens/catalogue/FavouritesRules.h"

#include <QVariantMap>

#include <algorithm>
#include <variant>

namespace FavouritesRules {

namespace {

// A row's change time: a text from `updated_at`, else an integer from `last_updated_ms`.
using ChangeTime = std::variant<std::monostate, QString, qint64>;

ChangeTime changeTimeOf(const QVariantMap &row)
{
    const QVariant updatedAt = row.value(QStringLiteral("updated_at"));
    // A set `updated_at` that is not a text gives an empty change time; `last_updated_ms` is not
    // tried in that case.
    if (updatedAt.isValid() && !updatedAt.isNull())
        return updatedAt.typeId() == QMetaType::QString ? ChangeTime(updatedAt.toString()) : ChangeTime();
    const QVariant ms = row.value(QStringLiteral("last_updated_ms"));
    switch (ms.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return ms.toLongLong();
    default:
        return {};
    }
}

bool newerThan(const ChangeTime &a, const ChangeTime &b)
{
    // The index tells which kind is held: none, text or integer. Past this check both sides hold
    // the same kind, so the std::get calls below cannot throw.
    if (a.index() != b.index())
        return false;  // mixed kinds count as equal
    // Texts are compared character by character, so they sort by time only if they share a format
    // whose text order is the time order.
    if (const auto *text = std::get_if<QString>(&a))
        return *text > std::get<QString>(b);
    if (const auto *ms = std::get_if<qint64>(&a))
        return *ms > std::get<qint64>(b);
    return false;
}

}

QVariantList ordered(const QVariantList &rows, const QSet<QString> &badged, const QString &sortKey)
{
    struct Entry
    {
        QVariant row;
        bool badged;
        QString name;
        ChangeTime changed;
    };
    // Reading the keys once here saves the comparison from map lookups and conversions on each
    // call.
    QList<Entry> entries;
    entries.reserve(rows.size());
    for (const QVariant &value : rows) {
        const QVariantMap row = value.toMap();
        entries.append({value, badged.contains(row.value(QStringLiteral("code")).toString()),
                        row.value(QStringLiteral("name_vi")).toString(), changeTimeOf(row)});
    }
    const bool byTitle = sortKey == TitleKey;
    std::stable_sort(entries.begin(), entries.end(), [byTitle](const Entry &a, const Entry &b) {
        // The badge decides before either sort key, so a badged title stays ahead of a newer one
        // without a badge.
        if (a.badged != b.badged)
            return a.badged;
        return byTitle ? a.name < b.name : newerThan(a.changed, b.changed);
    });
    QVariantList result;
    result.reserve(entries.size());
    for (const Entry &entry : entries)
        result << entry.row;
    return result;
}

int outerMargin(double windowWidth)
{
    return windowWidth >= 600 ? 16 : 8;
}

int gridColumns(double gridWidth)
{
    // The division is cut to a whole number and then kept within 2 to 8: a width of 1000 gives 5
    // columns, 300 gives 1 raised to 2, and 1552 gives 8.
    return std::clamp(int(gridWidth / 190), 2, 8);
}

}
