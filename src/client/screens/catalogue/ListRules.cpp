/*
 * Answers layout and menu questions from constants and the arguments alone, without state. The
 * sort menu and the label lookup read the same table, so an option added there appears in both.
 */
#include "screens/catalogue/ListRules.h"

#include <QVariantMap>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

struct SortOption
{
    const char *key;
    const char *label;
};

// The order here is the order of the menu. The keys are plain ASCII, while the labels are UTF-8
// and must be decoded as such.
constexpr std::array SortOptions{
    SortOption{"newest", "Mới nhất"},
    SortOption{"year_asc", "Cũ nhất"},
    SortOption{"title", "Tên A-Z"},
    SortOption{"title_desc", "Tên Z-A"},
};

QVariantMap section(const char *label, const char *title, const char *type, const char *group)
{
    return {{QStringLiteral("label"), QString::fromUtf8(label)},
            {QStringLiteral("title"), QString::fromUtf8(title)},
            {QStringLiteral("type"), QString::fromUtf8(type)},
            {QStringLiteral("group"), QString::fromUtf8(group)}};
}

}

int ListRules::gridColumns(double availableWidth) const
{
    // A width of 1000 holds 5.26 cells and gives 5 columns; 300 holds 1.58 and is raised to the
    // minimum of 2.
    return std::clamp(int(std::floor(availableWidth / CellWidth)), MinColumns, MaxColumns);
}

double ListRules::searchGridWidth(double availableWidth) const
{
    return std::min(availableWidth, SearchGridMaxWidth);
}

double ListRules::pageMargin(double windowWidth) const
{
    return windowWidth >= 600 ? 16 : 8;
}

QVariantList ListRules::animeSections() const
{
    return {section("Anime Bộ", "Anime Bộ", "series", "Anime"),
            section("Anime Movies", "Anime Movies", "movie", "Anime")};
}

QVariantList ListRules::chineseAnimationSections() const
{
    return {section("Phim Hàng Tuần", "Phim Hàng Tuần", "series", "Hoạt Hình Trung Quốc"),
            section("Movies", "Movies Trung Quốc", "movie", "Hoạt Hình Trung Quốc")};
}

QVariantList ListRules::sortOptions() const
{
    QVariantList options;
    for (const SortOption &option : SortOptions)
        options << QVariantMap{{QStringLiteral("key"), QString::fromLatin1(option.key)},
                               {QStringLiteral("label"), QString::fromUtf8(option.label)}};
    return options;
}

QString ListRules::sortLabel(const QString &key)
{
    // A linear search is enough for so short a table; an unlisted key falls through to the menu's
    // general caption.
    for (const SortOption &option : SortOptions) {
        if (key == QLatin1String(option.key))
            return QString::fromUtf8(option.label);
    }
    return QStringLiteral("Sắp xếp");
}

QVariantMap ListRules::cellAfter(int row, int column, int step, int columns, int entryCount) const
{
    // Works on the card's index in reading order, so a step of `columns` moves one row down. With
    // 4 columns and 10 cards, one step from row 1, column 3 gives index 8, which is row 2, column
    // 0; three steps give 10 or more and return an empty map.
    const int next = row * columns + column + step;
    // `columns` is checked here, before the division and remainder below.
    if (columns < 1 || next < 0 || next >= entryCount)
        return {};
    return {{QStringLiteral("row"), next / columns}, {QStringLiteral("column"), next % columns}};
}
