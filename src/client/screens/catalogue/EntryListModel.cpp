/*
 * Serves packed entries as list rows, followed by one spinner row while m_spinner is set. The
 * spinner has no stored entry: its row number is always the entry count, so it moves down as
 * entries are added. Each change to the rows is made between its begin and end calls, because
 * attached views read the model on both sides of them.
 */
#include "screens/catalogue/EntryListModel.h"

#include <algorithm>

int EntryListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : entryCount() + (m_spinner ? 1 : 0);
}

QVariant EntryListModel::data(const QModelIndex &index, int role) const
{
    // The row equal to entryCount() passes this check only while the spinner is shown, so the
    // access to m_entries below stays in range.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const bool spinner = index.row() == entryCount();
    switch (role) {
    case EntryRole:
        return spinner ? QVariantMap() : m_entries.at(index.row()).row();
    case SpinnerRole:
        return spinner;
    default:
        return {};
    }
}

QHash<int, QByteArray> EntryListModel::roleNames() const
{
    return {{EntryRole, "entry"}, {SpinnerRole, "spinner"}};
}

QVariantList EntryListModel::entries() const
{
    QVariantList entries;
    entries.reserve(m_entries.size());
    for (const CompactRow &entry : m_entries)
        entries << entry.row();
    return entries;
}

qsizetype EntryListModel::heldBytes() const
{
    // The list's capacity already covers each entry's own size, unused slots included, so that
    // size is taken off again in the loop.
    qsizetype bytes = m_entries.capacity() * qsizetype(sizeof(CompactRow));
    for (const CompactRow &entry : m_entries)
        bytes += entry.heldBytes() - qsizetype(sizeof(CompactRow));
    return bytes;
}

void EntryListModel::append(const QVariantList &entries)
{
    if (entries.isEmpty())
        return;
    // With 20 entries and 20 more, rows 20 to 39 are inserted and a spinner at row 20 ends up at
    // row 40.
    beginInsertRows({}, entryCount(), entryCount() + int(entries.size()) - 1);
    for (const QVariant &entry : entries)
        m_entries.emplace_back(entry.toMap());
    endInsertRows();
    Q_EMIT entryCountChanged();
}

void EntryListModel::replace(const QVariantList &entries)
{
    // Changed entries are updated in their cells; only the difference in length adds or
    // removes cells.
    const qsizetype kept = std::min(m_entries.size(), entries.size());
    qsizetype same = 0;
    // Skips the unchanged entries at the front so that their cells are not refreshed. From 5
    // entries to 3 with the first one equal, rows 1 and 2 are updated and rows 3 and 4 removed.
    while (same < kept && m_entries.at(same) == CompactRow(entries.at(same).toMap()))
        ++same;
    if (same < kept) {
        for (qsizetype i = same; i < kept; ++i)
            m_entries[i] = CompactRow(entries.at(i).toMap());
        Q_EMIT dataChanged(index(int(same)), index(int(kept) - 1), {EntryRole});
    }
    if (kept < m_entries.size()) {
        beginRemoveRows({}, int(kept), entryCount() - 1);
        m_entries.resize(kept);
        endRemoveRows();
        Q_EMIT entryCountChanged();
    }
    // When the new list is not longer, this passes an empty list and append() returns at once.
    append(entries.mid(kept));
    Q_EMIT replaced();
}

void EntryListModel::setSpinner(bool shown)
{
    // Repeating the current state must not announce a row change, since rowCount() would not
    // change with it.
    if (shown == m_spinner)
        return;
    if (shown) {
        beginInsertRows({}, entryCount(), entryCount());
        m_spinner = true;
        endInsertRows();
    } else {
        beginRemoveRows({}, entryCount(), entryCount());
        m_spinner = false;
        endRemoveRows();
    }
}
