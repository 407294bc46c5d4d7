#include "screens/catalogue/EntryListModel.h"

int EntryListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : entryCount() + (m_spinner ? 1 : 0);
}

QVariant EntryListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const bool spinner = index.row() == entryCount();
    switch (role) {
    case EntryRole:
        return spinner ? QVariant(QVariantMap()) : m_entries.at(index.row());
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

void EntryListModel::append(const QVariantList &entries)
{
    if (entries.isEmpty())
        return;
    beginInsertRows({}, entryCount(), entryCount() + int(entries.size()) - 1);
    m_entries.append(entries);
    endInsertRows();
    Q_EMIT entryCountChanged();
}

void EntryListModel::replace(const QVariantList &entries)
{
    qsizetype same = 0;
    while (same < m_entries.size() && same < entries.size() && m_entries.at(same) == entries.at(same))
        ++same;
    if (same < m_entries.size()) {
        beginRemoveRows({}, int(same), entryCount() - 1);
        m_entries.resize(same);
        endRemoveRows();
    }
    append(entries.mid(same));
    if (same == entries.size())
        Q_EMIT entryCountChanged();
}

void EntryListModel::setSpinner(bool shown)
{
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
