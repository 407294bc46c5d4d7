/*
 * Loads search results page by page and folds them into the entry list. A change of query, field,
 * order or catalogue ends in reload(), which raises the generation and starts loadFirst();
 * scrolling leads to loadPage() for the following pages. Each coroutine compares its generation
 * after the await and drops its answer if a newer reload has begun. Both hand their rows to
 * addRows() and end with settled() unless superseded.
 */
#include "screens/catalogue/SearchResultsModel.h"

#include "data/DatabaseService.h"
#include "screens/catalogue/CardRules.h"
#include "screens/catalogue/ListRules.h"

#include <QPointer>
#include <QStringList>

#include <exception>

SearchResultsModel::SearchResultsModel(QObject *parent)
    : SearchResultsModel(DatabaseService::instance(), parent)
{
}

SearchResultsModel::SearchResultsModel(DatabaseService &database, QObject *parent)
    : QObject(parent)
    , m_database(database)
{
    connect(&m_database, &DatabaseService::catalogueChanged, this, &SearchResultsModel::reloadWhenComplete);
}

void SearchResultsModel::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    Q_EMIT requestChanged();
    reloadWhenComplete();
}

void SearchResultsModel::setField(const QString &field)
{
    if (field == m_field)
        return;
    m_field = field;
    Q_EMIT requestChanged();
    reloadWhenComplete();
}

void SearchResultsModel::chooseSort(const QString &key)
{
    if (key == m_sort)
        return;
    m_sort = key;
    Q_EMIT requestChanged();
    reload();
}

QString SearchResultsModel::sortLabel() const
{
    return ListRules::sortLabel(m_sort);
}

QString SearchResultsModel::heading() const
{
    return QStringLiteral("Kết quả cho \"%1\" (%2)").arg(m_query).arg(m_total);
}

QString SearchResultsModel::notFoundText() const
{
    return QStringLiteral("Không tìm thấy phim cho '%1'.").arg(m_query);
}

void SearchResultsModel::componentComplete()
{
    // Until QML has set the initial properties, setQuery() and setField() only store their values,
    // so creation causes one load instead of one per property.
    m_complete = true;
    reload();
}

void SearchResultsModel::reloadWhenComplete()
{
    if (m_complete)
        reload();
}

QString SearchResultsModel::request() const
{
    // The null separator keeps different splits apart: "ab" with "c" would otherwise equal "a"
    // with "bc".
    return QStringList{m_query, m_field, m_sort}.join(QChar(0));
}

void SearchResultsModel::setState(bool loading, bool loadingMore, bool hasMore)
{
    m_loading = loading;
    m_loadingMore = loadingMore;
    m_hasMore = hasMore;
    Q_EMIT stateChanged();
}

void SearchResultsModel::reload()
{
    loadFirst(++m_generation);
}

void SearchResultsModel::loadMore()
{
    // Further pages wait for the first one, which resets the page number and the rows they build
    // on.
    if (!m_loading)
        loadPage(m_generation);
}

void SearchResultsModel::scrolled(double position, double maxExtent)
{
    // With an extent of 2000 the next page is requested from position 1800. An extent of 0
    // qualifies as well, so a grid that its cards do not fill goes on loading.
    if (position >= PrefetchFraction * maxExtent)
        loadMore();
}

void SearchResultsModel::addRows(const QList<MovieRow> &rows)
{
    QVariantList page;
    QSet<QString> pageKeys;
    for (const MovieRow &row : rows) {
        page << row;
        if (const QString key = CardRules::linkedKeyOf(row); !key.isEmpty())
            pageKeys.insert(key);
    }
    // The first page replaces the entries the last query left (hidden while loading).
    const bool foldsApart = !m_rows.isEmpty() && !pageKeys.intersects(m_linkedKeys);
    QVariantList loaded;
    // The earlier rows are copied before the new ones join m_rows; otherwise the page would be
    // counted twice in the regrouping.
    if (!foldsApart) {
        for (const CompactRow &row : std::as_const(m_rows))
            loaded << row.row();
    }
    for (const MovieRow &row : rows)
        m_rows.emplace_back(row);
    m_linkedKeys.unite(pageKeys);
    if (foldsApart)
        m_entries.append(CardRules::groupByLinkedKey(page));
    else
        m_entries.replace(CardRules::groupByLinkedKey(loaded + page));
}

QCoro::Task<> SearchResultsModel::loadFirst(quint64 generation)
{
    QPointer<SearchResultsModel> self(this);
    // The entries stay (hidden while loading) until the answer replaces them in place.
    m_rows.clear();
    m_linkedKeys.clear();
    m_page = 0;
    m_total = 0;
    // Also clears loadingMore: a page fetch of the previous generation returns without resetting
    // it, and would block paging for good.
    setState(true, false, true);
    DatabaseService::SearchFirstPage answer;
    try {
        answer = co_await m_database.searchFirstPage(m_query, m_field, m_sort);
    } catch (const std::exception &error) {
        if (!self || generation != m_generation)
            co_return;
        Q_EMIT notice(QStringLiteral("Lỗi tải kết quả tìm kiếm: ") + QString::fromUtf8(error.what()), NoticeMs,
                      QStringLiteral("error"));
        m_entries.clear();
        // With no request shown, the next reload counts as a first load and not as a refresh.
        m_shownRequest.clear();
        setState(false, false, true);
        Q_EMIT settled();
        co_return;
    }
    if (!self || generation != m_generation)
        co_return;
    m_total = answer.total;
    addRows(answer.rows);
    // No newer reload has started, so the current request is the one this answer belongs to.
    m_shownRequest = request();
    if (m_total > 0)
        ++m_page;
    setState(false, false, m_total == 0 || answer.rows.size() == DatabaseService::SearchPageSize);
    Q_EMIT settled();
}

QCoro::Task<> SearchResultsModel::loadPage(quint64 generation)
{
    // One page at a time: m_page advances only after the answer, so a second call would fetch the
    // same page again.
    if (m_loadingMore || !m_hasMore)
        co_return;
    QPointer<SearchResultsModel> self(this);
    setState(m_loading, true, true);
    QList<MovieRow> rows;
    try {
        rows = co_await m_database.searchTitles(m_query, m_field, m_sort, m_page);
    } catch (const std::exception &error) {
        if (!self || generation != m_generation)
            co_return;
        Q_EMIT notice(QStringLiteral("Lỗi tải thêm phim: ") + QString::fromUtf8(error.what()), NoticeMs,
                      QStringLiteral("error"));
        // The page number is unchanged and hasMore stays true, so the next scroll retries the page
        // that failed.
        setState(false, false, true);
        Q_EMIT settled();
        co_return;
    }
    if (!self || generation != m_generation)
        co_return;
    addRows(rows);
    ++m_page;
    // A full page is taken to mean that more may follow. With 36 matches in pages of 18 the second
    // page is full too, and a third, empty one ends the paging.
    setState(false, false, rows.size() == DatabaseService::SearchPageSize);
    Q_EMIT settled();
}
