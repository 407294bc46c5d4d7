/*
 * Loads the favourite titles and turns them into the grid's cells. reload() starts a numbered
 * query, load() stores its answer, and arrange() sorts, groups and publishes the stored rows.
 * Signals from the database and the badge tracker lead back to reload(), while a new sort key
 * needs only arrange().
 */
#include "screens/catalogue/FavouritesViewModel.h"

#include "data/DatabaseService.h"
#include "platform/PreferencesStore.h"
#include "screens/catalogue/CardRules.h"
#include "screens/catalogue/FavouritesRules.h"
#include "sync/NewEpisodeTracker.h"

#include <QLoggingCategory>
#include <QPointer>

#include <exception>

Q_LOGGING_CATEGORY(lcFavouritesPage, "quillora.catalogue.favourites")

FavouritesViewModel::FavouritesViewModel(QObject *parent)
    : FavouritesViewModel(DatabaseService::instance(), NewEpisodeTracker::instance(), parent)
{
}

FavouritesViewModel::FavouritesViewModel(DatabaseService &database, NewEpisodeTracker &tracker, QObject *parent)
    : QObject(parent)
    , m_database(database)
    , m_tracker(tracker)
    , m_sortKey(FavouritesRules::NewestKey)
{
    // The constructor connects but does not query, so the first load comes from a call to reload()
    // or from one of these signals.
    connect(&m_database, &DatabaseService::catalogueChanged, this, &FavouritesViewModel::reload);
    connect(&m_tracker, &NewEpisodeTracker::badgeSetChanged, this, &FavouritesViewModel::reload);
}

QString FavouritesViewModel::heading() const
{
    return QStringLiteral("Phim yêu thích (%1)").arg(m_rows.size());
}

bool FavouritesViewModel::hasBadges() const
{
    // Asks the tracker directly, while m_badged is a copy taken at the last arrange().
    return !m_tracker.badgeSet().isEmpty();
}

double FavouritesViewModel::maximumGridWidth() const
{
    return FavouritesRules::MaximumGridWidth;
}

int FavouritesViewModel::columns(double gridWidth) const
{
    return FavouritesRules::gridColumns(gridWidth);
}

int FavouritesViewModel::margin(double windowWidth) const
{
    return FavouritesRules::outerMargin(windowWidth);
}

void FavouritesViewModel::reload()
{
    // Raising the number makes any load still running out of date. If a second reload starts
    // before the first has answered, the first finds 2 instead of 1 and drops its rows.
    load(++m_generation);
}

QCoro::Task<> FavouritesViewModel::load(quint64 generation)
{
    QPointer<FavouritesViewModel> self(this);
    QVariantList rows;
    QString error;
    try {
        co_await m_database.getDatabase();
        for (const MovieRow &row : co_await m_database.favouriteTitles())
            rows << row;
    } catch (const std::exception &failure) {
        error = QString::fromUtf8(failure.what());
    }
    // The object may have been destroyed during the waits, so self is tested before m_generation
    // is read.
    if (!self || generation != m_generation)
        co_return;
    m_loading = false;
    // After a failed query the rows are empty, so the error text comes with an empty grid and a
    // heading that counts 0.
    m_rows = std::move(rows);
    m_errorText = error.isEmpty() ? QString() : QStringLiteral("Lỗi tải dữ liệu: ") + error;
    arrange();
    Q_EMIT reloaded();
}

// Works from the stored rows and the current key. A key chosen during a load is therefore used
// when its answer arrives.
void FavouritesViewModel::arrange()
{
    const QSet<QString> badged = m_tracker.badgeSet();
    m_badged = QStringList(badged.begin(), badged.end());
    // A set has no fixed order; sorting gives the same list for the same badges.
    m_badged.sort();
    // Ordering comes first, so grouping receives the rows already in page order.
    m_cells.replace(CardRules::groupByLinkedKey(FavouritesRules::ordered(m_rows, badged, m_sortKey)));
    Q_EMIT changed();
}

void FavouritesViewModel::sortBy(const QString &key)
{
    if (key == m_sortKey)
        return;
    m_sortKey = key;
    arrange();
}

void FavouritesViewModel::openTitle(const QVariantMap &row)
{
    const QString code = row.value(QStringLiteral("code")).toString();
    if (!code.isEmpty() && m_tracker.hasBadge(code)) {
        // A failure to store the change is caught here so that the title is still requested below.
        try {
            m_tracker.clearBadge(code);
        } catch (const PreferencesError &error) {
            // The badge is gone from the set; only storing it failed.
            qCWarning(lcFavouritesPage) << "badge clear not stored:" << error.what();
        }
    }
    Q_EMIT titleRequested(row);
}

void FavouritesViewModel::clearAllBadges()
{
    try {
        m_tracker.clearAllBadges();
    } catch (const PreferencesError &error) {
        qCWarning(lcFavouritesPage) << "badge clear not stored:" << error.what();
    }
}
