#include "screens/catalogue/CardRowsModel.h"

#include <algorithm>

CardRowsModel::CardRowsModel(QObject *parent)
    : QAbstractListModel(parent)
{
    m_rowTimer.setInterval(RowIntervalMs);
    connect(&m_rowTimer, &QTimer::timeout, this, &CardRowsModel::addRow);
}

void CardRowsModel::setCells(EntryListModel *cells)
{
    if (cells == m_cells)
        return;
    if (m_cells)
        disconnect(m_cells, nullptr, this, nullptr);
    m_cells = cells;
    if (m_cells) {
        const auto shifted = [this](const QModelIndex &, int first, int) { cellsUpdated(first, cellCount()); };
        connect(m_cells, &QAbstractItemModel::rowsInserted, this, shifted);
        connect(m_cells, &QAbstractItemModel::rowsRemoved, this, shifted);
        connect(m_cells, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex &first, const QModelIndex &last) { cellsUpdated(first.row(), last.row()); });
        connect(m_cells, &QAbstractItemModel::modelReset, this, &CardRowsModel::rebuild);
        connect(m_cells, &QAbstractItemModel::layoutChanged, this, &CardRowsModel::rebuild);
        connect(m_cells, &EntryListModel::replaced, this, &CardRowsModel::addAllRows);
    }
    rebuild();
    Q_EMIT cellsChanged();
}

void CardRowsModel::setColumns(int columns)
{
    columns = std::max(1, columns);
    if (columns == m_columns)
        return;
    m_columns = columns;
    rebuild();
    Q_EMIT columnsChanged();
}

int CardRowsModel::cellCount() const
{
    return m_cells ? m_cells->rowCount() : 0;
}

int CardRowsModel::rowsFor(int cellCount) const
{
    return (cellCount + m_columns - 1) / m_columns;
}

int CardRowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

QVariant CardRowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows || !m_cells)
        return {};
    const int first = index.row() * m_columns;
    const int end = std::min(first + m_columns, cellCount());
    switch (role) {
    case EntriesRole:
        return m_cells->entries().mid(first, std::min(end, m_cells->entryCount()) - first);
    case SpinnerRole:
        // The spinner is always the last cell.
        return m_cells->hasSpinner() && end == cellCount();
    default:
        return {};
    }
}

QHash<int, QByteArray> CardRowsModel::roleNames() const
{
    return {{EntriesRole, "entries"}, {SpinnerRole, "spinner"}};
}

void CardRowsModel::cellsUpdated(int first, int last)
{
    const int rows = rowsFor(cellCount());
    const int kept = std::min(m_rows, rows);
    const int firstRow = first / m_columns;
    const int lastRow = std::min(last / m_columns, kept - 1);
    if (firstRow <= lastRow)
        Q_EMIT dataChanged(index(firstRow), index(lastRow));
    if (rows > m_rows && m_rows == 0) {
        addAllRows();  // the first rows of an empty list: nothing is shown yet to keep moving
    } else if (rows > m_rows) {
        if (!m_rowTimer.isActive()) {
            addRow();
            m_rowTimer.start();
        }
    } else if (rows < m_rows) {
        m_rowTimer.stop();
        beginRemoveRows({}, rows, m_rows - 1);
        m_rows = rows;
        endRemoveRows();
    }
}

void CardRowsModel::addRow()
{
    if (m_rows >= rowsFor(cellCount())) {
        m_rowTimer.stop();
        return;
    }
    beginInsertRows({}, m_rows, m_rows);
    ++m_rows;
    endInsertRows();
}

void CardRowsModel::addAllRows()
{
    m_rowTimer.stop();
    const int rows = rowsFor(cellCount());
    if (rows <= m_rows)
        return;
    beginInsertRows({}, m_rows, rows - 1);
    m_rows = rows;
    endInsertRows();
}

void CardRowsModel::rebuild()
{
    m_rowTimer.stop();
    beginResetModel();
    m_rows = rowsFor(cellCount());
    endResetModel();
}
