#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqml.h>

// The layout and text rules of the category lists and the search results that QML binds
// to: grid columns, margins, the sections of the two category pages and the sort menu.
class ListRules : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static constexpr double CellWidth = 190;
    static constexpr int MinColumns = 2;
    static constexpr int MaxColumns = 8;
    static constexpr double SearchGridMaxWidth = 1552;

    using QObject::QObject;

    // Columns of a list grid in an area this wide: one per 190, from 2 to 8.
    Q_INVOKABLE int gridColumns(double availableWidth) const;
    // The search grid's width: the area, at most 1552.
    Q_INVOKABLE double searchGridWidth(double availableWidth) const;
    // Margins of the search page: 16 in a window at least 600 wide, else 8.
    Q_INVOKABLE double pageMargin(double windowWidth) const;

    // The two sections of each category page, as {label, title, type, group}.
    Q_INVOKABLE QVariantList animeSections() const;
    Q_INVOKABLE QVariantList chineseAnimationSections() const;

    // The sort menu in its order, as {key, label}.
    Q_INVOKABLE QVariantList sortOptions() const;
    // The label of a sort key; "Sắp xếp" for a key the menu does not list.
    static QString sortLabel(const QString &key);

    // Keyboard focus in a grid of `entryCount` cards laid out in rows of `columns`: the card
    // `step` places after (or before, when negative) the card at `row` and `column` in
    // reading order, as {row, column}; empty past either end.
    Q_INVOKABLE QVariantMap cellAfter(int row, int column, int step, int columns, int entryCount) const;
};
