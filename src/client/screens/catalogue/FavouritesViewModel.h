#pragma once

#include "screens/catalogue/EntryListModel.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqml.h>

class DatabaseService;
class NewEpisodeTracker;

// The favourites page: the favourite titles with their new-episode badges, badged ones
// first, then in the chosen order, folded into collections. Every catalogue change and
// every badge change rebuilds it from a fresh query; answers of an earlier build are
// dropped.
class FavouritesViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    // "Lỗi tải dữ liệu: " and the error when the database cannot be opened, else empty.
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    // "Phim yêu thích (n)", n counting titles before they are folded into collections.
    Q_PROPERTY(QString heading READ heading NOTIFY changed)
    // The grid's cells: title rows and collection entries, in the page's order.
    Q_PROPERTY(EntryListModel *cells READ cells CONSTANT)
    // Codes of the titles whose cards show the new-episode badge.
    Q_PROPERTY(QStringList badged READ badged NOTIFY changed)
    Q_PROPERTY(bool hasBadges READ hasBadges NOTIFY changed)
    Q_PROPERTY(QString sortKey READ sortKey NOTIFY changed)
    Q_PROPERTY(double maximumGridWidth READ maximumGridWidth CONSTANT)

public:
    explicit FavouritesViewModel(QObject *parent = nullptr);
    FavouritesViewModel(DatabaseService &database, NewEpisodeTracker &tracker, QObject *parent = nullptr);

    bool loading() const { return m_loading; }
    QString errorText() const { return m_errorText; }
    QString heading() const;
    EntryListModel *cells() { return &m_cells; }
    QStringList badged() const { return m_badged; }
    bool hasBadges() const;
    QString sortKey() const { return m_sortKey; }
    int count() const { return m_rows.size(); }
    double maximumGridWidth() const;

    // The grid's columns for a grid this wide, and the page margin for a window this wide.
    Q_INVOKABLE int columns(double gridWidth) const;
    Q_INVOKABLE int margin(double windowWidth) const;

    Q_INVOKABLE void reload();
    // Another key re-sorts; the current one changes nothing.
    Q_INVOKABLE void sortBy(const QString &key);
    // A tap on a title card of the grid: its badge is cleared, then the title is asked for.
    Q_INVOKABLE void openTitle(const QVariantMap &row);
    Q_INVOKABLE void clearAllBadges();

Q_SIGNALS:
    void changed();
    // The current build has its answer.
    void reloaded();
    void titleRequested(const QVariantMap &row);

private:
    QCoro::Task<> load(quint64 generation);
    void arrange();

    DatabaseService &m_database;
    NewEpisodeTracker &m_tracker;
    QVariantList m_rows;
    EntryListModel m_cells;
    QStringList m_badged;
    QString m_sortKey;
    QString m_errorText;
    bool m_loading = true;
    quint64 m_generation = 0;
};
