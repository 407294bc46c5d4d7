#pragma once

#include "screens/catalogue/EntryListModel.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <QtQml/qqml.h>

class SecurityBridge;

// The cells of a paged title grid laid out in rows of `columns`, for a list view that
// recycles whole rows as they scroll out (a grid view builds every cell anew). Row r holds
// cells r * columns to r * columns + columns - 1: its entries and, on the last row, the
// spinner cell while more may come. Changes of the cells are passed on as updates of the
// rows they touch and rows added or removed at the end. Rows a further page adds to a shown
// list come one per frame: a list view binds a row's cards at once, and a page's rows
// together would hold the UI thread for several frames. Replaced cells (a new query, a new
// order) show all their rows at once.
// A row gives its cards what they show, computed here, not the entries: a recycled row's
// cards only take ready values. The entry itself is asked for when a card needs it (opening
// a title or a collection, a preview).
class CardRowsModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(EntryListModel *cells READ cells WRITE setCells NOTIFY cellsChanged)
    Q_PROPERTY(int columns READ columns WRITE setColumns NOTIFY columnsChanged)
    // Codes of the titles whose cards show the new-episode badge.
    Q_PROPERTY(QStringList badged READ badged WRITE setBadged NOTIFY badgedChanged)

public:
    // CardsRole: per cell of the row, CardRules::titleCard of a title row, or
    // CardRules::collectionCard of a collection entry (type "folder").
    enum Role { CardsRole = Qt::UserRole + 1, SpinnerRole };

    static constexpr int RowIntervalMs = 16;

    explicit CardRowsModel(QObject *parent = nullptr);
    CardRowsModel(const SecurityBridge &bridge, QObject *parent = nullptr);

    EntryListModel *cells() const { return m_cells; }
    void setCells(EntryListModel *cells);
    int columns() const { return m_columns; }
    void setColumns(int columns);
    QStringList badged() const { return m_badged.values(); }
    void setBadged(const QStringList &codes);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The entry of cell `cell` (a title row or a collection entry); none past the entries.
    Q_INVOKABLE QVariant entryAt(int cell) const;

Q_SIGNALS:
    void cellsChanged();
    void columnsChanged();
    void badgedChanged();

private:
    int rowsFor(int cellCount) const;
    int cellCount() const;
    // Cells from `first` to `last` changed, and the number of cells may have.
    void cellsUpdated(int first, int last);
    void rebuild();
    void addRow();
    void addAllRows();

    QVariantList cardsOfRow(int row) const;

    const SecurityBridge &m_bridge;
    QPointer<EntryListModel> m_cells;
    int m_columns = 1;
    QSet<QString> m_badged;
    // The rows shown; fewer than the cells fill while rows are being added.
    int m_rows = 0;
    QTimer m_rowTimer;
};
