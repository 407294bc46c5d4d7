/*
 * Loads the titles of one type and group page by page into a cell model. A reload starts a new
 * generation and replaces the cells; scrolling near the end appends the page after the last entry.
 * Both loads are coroutines that check, after the database answers, that the object still exists
 * and the generation is current, so late answers are dropped. setState drives the loading flags
 * and the spinner cell.
 */
#include "screens/catalogue/CategoryListModel.h"

#include "data/DatabaseService.h"

#include <QLoggingCategory>
#include <QPointer>

#include <exception>
#include <optional>

Q_LOGGING_CATEGORY(lcCategoryList, "quillora.catalogue.list")

namespace {

QVariantList entriesOf(const QList<MovieRow> &rows)
{
    QVariantList entries;
    entries.reserve(rows.size());
    for (const MovieRow &row : rows)
        entries << row;
    return entries;
}

}

CategoryListModel::CategoryListModel(QObject *parent)
    : CategoryListModel(DatabaseService::instance(), parent)
{
}

CategoryListModel::CategoryListModel(DatabaseService &database, QObject *parent)
    : QObject(parent)
    , m_database(database)
{
}

void CategoryListModel::setType(const QString &type)
{
    if (type == m_type)
        return;
    m_type = type;
    Q_EMIT sectionChanged();
    // Until the component is complete, setters only store their value, so the initial bindings of
    // type and group lead to a single load from componentComplete.
    if (m_complete)
        reload();
}

void CategoryListModel::setGroup(const QString &group)
{
    if (group == m_group)
        return;
    m_group = group;
    Q_EMIT sectionChanged();
    if (m_complete)
        reload();
}

void CategoryListModel::componentComplete()
{
    m_complete = true;
    reload();
}

void CategoryListModel::setState(bool loading, bool loadingMore, bool hasMore)
{
    if (loading == m_loading && loadingMore == m_loadingMore && hasMore == m_hasMore)
        return;
    m_loading = loading;
    m_loadingMore = loadingMore;
    m_hasMore = hasMore;
    // The spinner depends on the current entry count, so the loaders change the cells before they
    // report the final state.
    m_cells.setSpinner(hasMore && m_cells.entryCount() > 0);
    Q_EMIT stateChanged();
}

void CategoryListModel::reload()
{
    // The new number makes answers still under way stale; they return without touching cells or
    // state.
    loadFirstPage(++m_generation);
}

void CategoryListModel::loadMore()
{
    if (m_loading || m_loadingMore || !m_hasMore)
        return;
    loadNextPage(m_generation);
}

void CategoryListModel::scrolled(double position, double maxExtent)
{
    // Also true at position 0 when the whole scroll range is shorter than PrefetchDistance, so
    // short lists keep filling.
    if (position >= maxExtent - PrefetchDistance)
        loadMore();
}

QCoro::Task<> CategoryListModel::loadFirstPage(quint64 generation)
{
    QPointer<CategoryListModel> self(this);
    // The cells stay (hidden) until the answer replaces them in place.
    setState(true, false, true);
    QList<MovieRow> rows;
    try {
        rows = co_await m_database.latestTitles(PageSize, std::nullopt, m_type, m_group,
                                                DatabaseService::Columns::Card);
    } catch (const std::exception &error) {
        // self must be tested first, because reading m_generation is invalid once the object is
        // gone.
        if (!self || generation != m_generation)
            co_return;
        qCWarning(lcCategoryList).noquote() << "GenericMovieScreen Init Error: " + QString::fromUtf8(error.what());
        m_cells.setSpinner(false);
        m_cells.clear();
        // hasMore stays true after a failure, so loadMore can try again; with no entries it asks
        // for the first page.
        setState(false, false, true);
        Q_EMIT settled();
        co_return;
    }
    if (!self || generation != m_generation)
        co_return;
    m_cells.replace(entriesOf(rows));
    // A full page means more may follow. If the total is an exact multiple of PageSize, one
    // further, empty page ends the list.
    setState(false, false, rows.size() > PageSize - 1);
    Q_EMIT settled();
}

QCoro::Task<> CategoryListModel::loadNextPage(quint64 generation)
{
    QPointer<CategoryListModel> self(this);
    setState(false, true, true);
    // The next page continues from the key of the last entry held, not from a row offset.
    std::optional<DatabaseService::NewestKey> after;
    if (m_cells.entryCount() > 0)
        after = DatabaseService::NewestKey::of(m_cells.entryAt(m_cells.entryCount() - 1).toMap());
    QList<MovieRow> rows;
    try {
        rows = co_await m_database.latestTitles(PageSize, after, m_type, m_group, DatabaseService::Columns::Card);
    } catch (const std::exception &error) {
        if (!self || generation != m_generation)
            co_return;
        qCWarning(lcCategoryList).noquote() << "GenericMovieScreen LoadMore Error: " + QString::fromUtf8(error.what());
        // The cells already loaded stay, and the next scroll near the end repeats the request.
        setState(false, false, true);
        Q_EMIT settled();
        co_return;
    }
    if (!self || generation != m_generation)
        co_return;
    m_cells.append(entriesOf(rows));
    setState(false, false, !rows.isEmpty() && rows.size() > PageSize - 1);
    Q_EMIT settled();
}
