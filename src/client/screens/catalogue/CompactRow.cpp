/*
 * Packs a row map into one text buffer and rebuilds the map from it. The constructor and row()
 * walk the card columns in the same fixed order, so a value needs no key beside it: its column's
 * bit says that it is there, and the end offsets say where it lies. What cannot be packed goes
 * into m_others, which row() takes as its starting map.
 */
#include "screens/catalogue/CompactRow.h"

#include "data/DatabaseService.h"

#include <QStringList>

#include <limits>

namespace {

const QStringList &cardColumns()
{
    static const QStringList columns = [] {
        QStringList names = DatabaseService::selectedColumns(DatabaseService::Columns::Card).split(u',');
        for (QString &name : names)
            name = name.trimmed();
        return names;
    }();
    return columns;
}

bool isInteger(const QVariant &value)
{
    return value.typeId() == QMetaType::LongLong;
}

}

CompactRow::CompactRow(const QVariantMap &row)
{
    const QStringList &columns = cardColumns();
    // A column's index is both its slot in m_ends and its bit in the two masks, so the column list
    // must fit in MaxColumns.
    Q_ASSERT(columns.size() <= MaxColumns);
    int kept = 0;
    for (int column = 0; column < columns.size(); ++column) {
        const auto found = row.constFind(columns.at(column));
        // Other types would lose their type as text, so they are left for the second loop.
        if (found == row.cend() || (!isInteger(*found) && found->typeId() != QMetaType::QString))
            continue;
        const QByteArray text = isInteger(*found) ? QByteArray::number(found->toLongLong()) : found->toString().toUtf8();
        // Ends are stored in 16 bits, so the buffer stops at 65535 bytes. A shorter value of a
        // later column may still fit.
        if (m_values.size() + text.size() > std::numeric_limits<quint16>::max())
            continue;  // kept as it is among the others
        m_values += text;
        // Packing 12 and then "abc" gives the ends 2 and 5.
        m_ends[column] = quint16(m_values.size());
        m_present |= 1u << column;
        if (isInteger(*found))
            m_integers |= 1u << column;
        ++kept;
    }
    m_values.squeeze();
    // Equal counts mean that each member was packed, so nothing is left for m_others.
    if (kept == row.size())
        return;
    for (auto member = row.cbegin(); member != row.cend(); ++member) {
        const qsizetype column = columns.indexOf(member.key());
        if (column < 0 || !(m_present & (1u << column)))
            m_others.insert(member.key(), member.value());
    }
}

QVariantMap CompactRow::row() const
{
    const QStringList &columns = cardColumns();
    QVariantMap row = m_others;
    quint16 start = 0;
    for (int column = 0; column < columns.size(); ++column) {
        if (!(m_present & (1u << column)))
            continue;
        const QByteArrayView text = QByteArrayView(m_values).sliced(start, m_ends[column] - start);
        // Absent columns take no bytes, so start moves on only past a present one.
        start = m_ends[column];
        if (m_integers & (1u << column))
            row.insert(columns.at(column), text.toLongLong());
        else
            row.insert(columns.at(column), QString::fromUtf8(text));
    }
    return row;
}

qsizetype CompactRow::heldBytes() const
{
    // A heap block's own header is about 16 bytes; a map node holds a key, a value and
    // three links.
    const qsizetype values = m_values.isEmpty() ? 0 : m_values.capacity() + 1 + 16 + 16;
    const qsizetype others = m_others.isEmpty() ? 0 : m_others.size() * (sizeof(QString) + sizeof(QVariant) + 32 + 16) + 64;
    return qsizetype(sizeof(CompactRow)) + values + others;
}
