#pragma once

#include "data/DataRows.h"
#include "screens/catalogue/EntryListModel.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>
#include <QQmlParserStatus>
#include <QVariantList>
#include <QtQml/qqml.h>

class DatabaseService;

// The search results of one query on one field: the number of matches, the matching titles
// in pages of 18 in the chosen order, with titles that share a linked key folded into one
// collection entry. Reloads from the first page when created, when the query, field or
// order changes, and on every catalogue change. The count and the first page come in one
// answer and are shown together.
class SearchResultsModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY requestChanged)
    Q_PROPERTY(QString field READ field WRITE setField NOTIFY requestChanged)
    Q_PROPERTY(QString sort READ sort NOTIFY requestChanged)
    Q_PROPERTY(QString sortLabel READ sortLabel NOTIFY requestChanged)
    Q_PROPERTY(QString heading READ heading NOTIFY stateChanged)
    Q_PROPERTY(QString notFoundText READ notFoundText NOTIFY requestChanged)
    Q_PROPERTY(qint64 total READ total NOTIFY stateChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY stateChanged)
    Q_PROPERTY(bool loadingMore READ loadingMore NOTIFY stateChanged)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY stateChanged)
    Q_PROPERTY(EntryListModel *entries READ entries CONSTANT)

public:
    static constexpr double PrefetchFraction = 0.9;
    static constexpr int NoticeMs = 4000;

    explicit SearchResultsModel(QObject *parent = nullptr);
    SearchResultsModel(DatabaseService &database, QObject *parent = nullptr);

    QString query() const { return m_query; }
    void setQuery(const QString &query);
    QString field() const { return m_field; }
    void setField(const QString &field);
    QString sort() const { return m_sort; }
    QString sortLabel() const;
    // "Kết quả cho "query" (total)"
    QString heading() const;
    QString notFoundText() const;
    qint64 total() const { return m_total; }
    bool loading() const { return m_loading; }
    // The first page loads again for the request whose results are shown (the catalogue
    // changed): they stay shown, and their cards usable, until the answer updates them in place.
    bool refreshing() const { return m_loading && !m_shownRequest.isEmpty() && m_shownRequest == request(); }
    bool loadingMore() const { return m_loadingMore; }
    bool hasMore() const { return m_hasMore; }
    int loadedRows() const { return int(m_rows.size()); }
    EntryListModel *entries() { return &m_entries; }

    void classBegin() override {}
    void componentComplete() override;

    // Counts the matches and loads the first page.
    Q_INVOKABLE void reload();
    Q_INVOKABLE void loadMore();
    // A different key is kept and the results reload in its order.
    Q_INVOKABLE void chooseSort(const QString &key);
    // The grid scrolled (or its content grew): `position` of `maxExtent`.
    Q_INVOKABLE void scrolled(double position, double maxExtent);

Q_SIGNALS:
    void requestChanged();
    void stateChanged();
    // A transient message for the user (kind "error").
    void notice(const QString &text, int milliseconds, const QString &kind);
    // A load finished: its answer is applied, or its failure reported.
    void settled();

private:
    QCoro::Task<> loadFirst(quint64 generation);
    QCoro::Task<> loadPage(quint64 generation);
    void setState(bool loading, bool loadingMore, bool hasMore);
    void reloadWhenComplete();
    QString request() const;
    // Adds a page's rows to the entries, folded into collections with those loaded before.
    void addRows(const QList<MovieRow> &rows);

    DatabaseService &m_database;
    EntryListModel m_entries;
    QString m_query;
    QString m_field = QStringLiteral("name_vi");
    QString m_sort = QStringLiteral("newest");
    // Every row loaded, compactly, and the collection keys among them: a further page whose
    // rows share no key with them folds on its own and is added after them.
    QList<CompactRow> m_rows;
    QSet<QString> m_linkedKeys;
    // The request (see request()) whose answer the entries hold; empty when none.
    QString m_shownRequest;
    qint64 m_total = 0;
    int m_page = 0;
    bool m_complete = false;
    bool m_loading = true;
    bool m_loadingMore = false;
    bool m_hasMore = true;
    quint64 m_generation = 0;
};
