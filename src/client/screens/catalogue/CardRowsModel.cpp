/*
 * Groups a flat list of entries, with a possible spinner cell at its end, into rows of cards for a
 * view. m_rows is the number of rows announced so far and may lag behind what the cells need: when
 * a list that already shows rows grows, a timer reveals the new rows one by one. First loads,
 * replacements and resets show everything at once. Changes to the source arrive as cell ranges in
 * cellsUpdated, which converts them to rows.
 */
#include "screens/catalogue/CardRowsModel.h"

#include "screens/catalogue/CardRules.h"
#include "services/SecurityBridge.h"

#include <algorithm>

CardRowsModel::CardRowsModel(QObject *parent)
    : CardRowsModel(SecurityBridge::instance(), parent)
{
}

CardRowsModel::CardRowsModel(const SecurityBridge &bridge, QObject *parent)
    : QAbstractListModel(parent)
    , m_bridge(bridge)
{
    m_rowTimer.setInterval(RowIntervalMs);
    connect(&m_rowTimer, &QTimer::timeout, this, &CardRowsModel::addRow);
}

void CardRowsModel::setCells(EntryListModel *cells)
{
    if (cells == m_cells)
        return;
    // Without this, the old list would go on changing the rows of the new one.
    if (m_cells)
        disconnect(m_cells, nullptr, this, nullptr);
    m_cells = cells;
    if (m_cells) {
        // An insertion or removal shifts every later cell into another place, so all rows from the
        // first affected cell on are refreshed; cellsUpdated clamps the end.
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
    // At least one column, since the row arithmetic divides by it.
    columns = std::max(1, columns);
    if (columns == m_columns)
        return;
    m_columns = columns;
    rebuild();
    Q_EMIT columnsChanged();
}

void CardRowsModel::setBadged(const QStringList &codes)
{
    QSet<QString> badged(codes.begin(), codes.end());
    if (badged == m_badged)
        return;
    m_badged = std::move(badged);
    // Badges affect only the cards, so the rows stay and the spinner role is not refreshed.
    if (m_rows > 0)
        Q_EMIT dataChanged(index(0), index(m_rows - 1), {CardsRole});
    Q_EMIT badgedChanged();
}

int CardRowsModel::cellCount() const
{
    return m_cells ? m_cells->rowCount() : 0;
}

int CardRowsModel::rowsFor(int cellCount) const
{
    // Rounds up so that a partly filled row counts: 7 cells in 3 columns give 9 / 3 = 3 rows, and
    // no cells give 0.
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
    switch (role) {
    case CardsRole:
        return cardsOfRow(index.row());
    // True for the row that reaches the final cell: with 7 cells in 3 columns, row 1 ends at 6 and
    // row 2 at min(9, 7) = 7.
    case SpinnerRole:
        // The spinner is always the last cell.
        return m_cells->hasSpinner() && std::min((index.row() + 1) * m_columns, cellCount()) == cellCount();
    default:
        return {};
    }
}

QVariantList CardRowsModel::cardsOfRow(int row) const
{
    const int first = row * m_columns;
    // Bounded by the entries, not the cells, so the spinner never becomes a card; a row holding
    // just the spinner gives an empty list.
    const int end = std::min(first + m_columns, m_cells->entryCount());
    QVariantList cards;
    cards.reserve(std::max(0, end - first));
    for (int cell = first; cell < end; ++cell) {
        const QVariantMap entry = m_cells->entryAt(cell).toMap();
        if (entry.value(QStringLiteral("type")).toString() == u"folder")
            cards << CardRules::collectionCard(entry);
        else
            cards << CardRules::titleCard(entry, m_badged.contains(entry.value(QStringLiteral("code")).toString()), m_bridge);
    }
    return cards;
}

QVariant CardRowsModel::entryAt(int cell) const
{
    return m_cells && cell >= 0 && cell < m_cells->entryCount() ? m_cells->entryAt(cell) : QVariant();
}

QHash<int, QByteArray> CardRowsModel::roleNames() const
{
    return {{CardsRole, "cards"}, {SpinnerRole, "spinner"}};
}

void CardRowsModel::cellsUpdated(int first, int last)
{
    const int rows = rowsFor(cellCount());
    // Only rows that exist both before and after the change can be reported as changed. If 7 cells
    // in 3 columns shrink to 6, last / 3 is 2 but the clamp makes it row 1.
    const int kept = std::min(m_rows, rows);
    const int firstRow = first / m_columns;
    const int lastRow = std::min(last / m_columns, kept - 1);
    if (firstRow <= lastRow)
        Q_EMIT dataChanged(index(firstRow), index(lastRow));
    if (rows > m_rows && m_rows == 0) {
        addAllRows();  // the first rows of an empty list: nothing is shown yet to keep moving
    } else if (rows > m_rows) {
        // A running timer needs no restart, because addRow works out the needed rows afresh at
        // each tick. Otherwise the first new row appears at once and the rest follow at the
        // interval.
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
    // The timer stops on the tick after the last row was added, or when the list has shrunk
    // meanwhile.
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
    // Only ever adds rows; removing them is left to cellsUpdated and rebuild.
    if (rows <= m_rows)
        return;
    beginInsertRows({}, m_rows, rows - 1);
    m_rows = rows;
    endInsertRows();
}

void CardRowsModel::rebuild()
{
    // The reset announces every row, so nothing is left for the timer to reveal.
    m_rowTimer.stop();
    beginResetModel();
    m_rows = rowsFor(cellCount());
    endResetModel();
}
