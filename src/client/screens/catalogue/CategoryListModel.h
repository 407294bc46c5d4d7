#pragma once

#include "data/DataRows.h"
#include "screens/catalogue/EntryListModel.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqml.h>

class DatabaseService;

// One section of a category page: the newest titles of a type and group, 20 at a time,
// the next page fetched when the scroll comes within 400 of the end. A further page starts
// after the last title shown, not at a count: titles a sync stores meanwhile land above it.
// The grid's cells are the titles plus a spinner cell while another page may exist. Loads
// when created.
class CategoryListModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString type READ type WRITE setType NOTIFY sectionChanged)
    Q_PROPERTY(QString group READ group WRITE setGroup NOTIFY sectionChanged)
    Q_PROPERTY(EntryListModel *cells READ cells CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(bool loadingMore READ loadingMore NOTIFY stateChanged)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY stateChanged)

public:
    static constexpr int PageSize = 20;
    static constexpr double PrefetchDistance = 400;

    explicit CategoryListModel(QObject *parent = nullptr);
    CategoryListModel(DatabaseService &database, QObject *parent = nullptr);

    QString type() const { return m_type; }
    void setType(const QString &type);
    QString group() const { return m_group; }
    void setGroup(const QString &group);
    EntryListModel *cells() { return &m_cells; }
    bool loading() const { return m_loading; }
    bool loadingMore() const { return m_loadingMore; }
    bool hasMore() const { return m_hasMore; }

    void classBegin() override {}
    void componentComplete() override;

    // The first page again (pull-to-refresh, "Thử lại").
    Q_INVOKABLE void reload();
    Q_INVOKABLE void loadMore();
    // The grid scrolled (or its content grew): `position` of `maxExtent`.
    Q_INVOKABLE void scrolled(double position, double maxExtent);

Q_SIGNALS:
    void sectionChanged();
    void stateChanged();
    // A page's answer was applied (or dropped on failure).
    void settled();

private:
    QCoro::Task<> loadFirstPage(quint64 generation);
    QCoro::Task<> loadNextPage(quint64 generation);
    void setState(bool loading, bool loadingMore, bool hasMore);

    DatabaseService &m_database;
    EntryListModel m_cells;
    QString m_type;
    QString m_group;
    bool m_complete = false;
    bool m_loading = true;
    bool m_loadingMore = false;
    bool m_hasMore = true;
    quint64 m_generation = 0;
};
