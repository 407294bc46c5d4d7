#pragma once

#include "screens/catalogue/CompactRow.h"

#include <QAbstractListModel>
#include <QVariantList>
#include <QtQml/qqml.h>

// The cells of a paged title grid: one entry (a catalogue row or a collection) per cell,
// and optionally a spinner cell at the end while more may come. Changes are reported as
// updates of existing rows, insertions and removals, so a grid keeps, and recycles, the
// cells it already built. A list keeps every entry it has loaded, so each is held compactly
// (CompactRow) and given out as the map it came as.
class EntryListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by a list view model")
    Q_PROPERTY(int entryCount READ entryCount NOTIFY entryCountChanged)

public:
    enum Role { EntryRole = Qt::UserRole + 1, SpinnerRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QVariantList entries() const;
    QVariant entryAt(int index) const { return m_entries.at(index).row(); }
    int entryCount() const { return int(m_entries.size()); }
    // What the entries hold on the heap, in bytes.
    qsizetype heldBytes() const;
    bool hasSpinner() const { return m_spinner; }

    void append(const QVariantList &entries);
    // Replaces the entries; existing cells show the new entries in place.
    void replace(const QVariantList &entries);
    void clear() { replace({}); }
    void setSpinner(bool shown);

Q_SIGNALS:
    void entryCountChanged();
    // After replace(): new content rather than a further page.
    void replaced();

private:
    QList<CompactRow> m_entries;
    bool m_spinner = false;
};
