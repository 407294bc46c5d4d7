/*
 * Starts one query per block and shares a countdown between them, so that rebuilt() fires once
 * when the last one has answered. A generation number, raised by rebuild(), marks the answers that
 * still count. The side column's state is not stored but derived from the user id and the history
 * block, whose changes are forwarded as sideColumnChanged().
 */
#include "screens/catalogue/HomeViewModel.h"

#include "data/DatabaseService.h"

#include <QPointer>

#include <exception>

HomeViewModel::HomeViewModel(QObject *parent)
    : HomeViewModel(DatabaseService::instance(), parent)
{
}

HomeViewModel::HomeViewModel(DatabaseService &database, QObject *parent)
    : QObject(parent)
    , m_database(database)
{
    connect(&m_database, &DatabaseService::catalogueChanged, this, &HomeViewModel::rebuild);
    connect(&m_history, &RowBlock::changed, this, &HomeViewModel::sideColumnChanged);
}

void HomeViewModel::setUserId(const QString &userId)
{
    if (userId == m_userId)
        return;
    m_userId = userId;
    Q_EMIT sideColumnChanged();
}

HomeViewModel::SideColumn HomeViewModel::sideColumn() const
{
    if (m_userId.isEmpty())
        return SideColumn::Ranking;
    if (m_history.loading())
        return SideColumn::Loading;
    // A failed or empty history falls back to the ranking, so the column is not left blank.
    return m_history.failed() || m_history.rows().isEmpty() ? SideColumn::Ranking : SideColumn::History;
}

void HomeViewModel::rebuild()
{
    const quint64 generation = ++m_generation;
    // Set before the loads start, since a load that completes at once already counts down. Without
    // a user the history block settles directly, which keeps the count at four.
    m_pending = 4;
    load(&m_trending, m_database.topRanked(), generation);
    load(&m_latest, m_database.latestTitles(GridSize), generation);
    load(&m_moviesAndAnimes, m_database.latestTitles(GridSize, std::nullopt, {}, QStringLiteral("MoviesAndAnimes")),
         generation);
    if (m_userId.isEmpty()) {
        m_history.finish({});
        settleOne(generation);
    } else {
        load(&m_history, m_database.historyList(HistorySize), generation);
    }
}

QCoro::Task<> HomeViewModel::load(RowBlock *block, QCoro::Task<QList<MovieRow>> query, quint64 generation)
{
    // The model, and the block inside it, may be destroyed while the query is awaited; neither is
    // touched afterwards until this pointer is checked.
    QPointer<HomeViewModel> self(this);
    // A block that already has rows keeps showing them during the new query.
    if (block->rows().isEmpty())
        block->startLoading();
    QVariantList rows;
    QString error;
    try {
        for (const MovieRow &row : co_await query)
            rows << row;
    } catch (const std::exception &failure) {
        error = QString::fromUtf8(failure.what());
    }
    if (!self || generation != m_generation)
        co_return;
    if (error.isEmpty())
        block->finish(std::move(rows));
    else
        block->fail(error);
    settleOne(generation);
}

void HomeViewModel::settleOne(quint64 generation)
{
    if (generation == m_generation && --m_pending == 0)
        Q_EMIT rebuilt();
}
