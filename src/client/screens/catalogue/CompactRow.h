#pragma once

#include "data/DataRows.h"

#include <QByteArray>
#include <QVariantMap>

#include <array>

// One entry of a card list held in one buffer: a long list keeps every title it has loaded,
// and as a map of ~18 entries a title costs kilobytes. The columns a card query selects
// (DatabaseService::Columns::Card) are kept as UTF-8 text one after another, with which of
// them are integers; any other member, or a value of another type, is kept as it is (a
// collection entry keeps all of its members that way). row() gives the entry back as it came.
class CompactRow
{
public:
    CompactRow() = default;
    explicit CompactRow(const QVariantMap &row);

    QVariantMap row() const;
    // What this entry holds on the heap, its own size included, in bytes.
    qsizetype heldBytes() const;

    bool operator==(const CompactRow &) const = default;

private:
    static constexpr int MaxColumns = 24;

    // The values of the card columns present, in column order.
    QByteArray m_values;
    // Where each present column's value ends in m_values; the bits of the columns present
    // and of those that are integers.
    std::array<quint16, MaxColumns> m_ends{};
    quint32 m_present = 0;
    quint32 m_integers = 0;
    QVariantMap m_others;
};
