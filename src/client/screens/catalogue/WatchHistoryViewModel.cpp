/*
 * Loads the watch history in coroutines and turns the database rows into maps for the view. Every
 * reload takes a new generation number, and a load publishes its result only if that number is
 * still the newest once the database has answered. Opening a title sets a flag, so that the last
 * page closing over the history starts a reload; a successful removal starts one too.
 */
#include "screens/catalogue/WatchHistoryViewModel.h"

#include "data/DatabaseService.h"
#include "screens/catalogue/HistoryRules.h"
#include "services/SecurityBridge.h"

#include <QLoggingCategory>
#include <QPointer>

#include <exception>

Q_LOGGING_CATEGORY(lcHistoryPage, "quillora.catalogue.history")

WatchHistoryViewModel::WatchHistoryViewModel(QObject *parent)
    : WatchHistoryViewModel(DatabaseService::instance(), SecurityBridge::instance(), parent)
{
}

WatchHistoryViewModel::WatchHistoryViewModel(DatabaseService &database, const SecurityBridge &bridge, QObject *parent)
    : QObject(parent)
    , m_database(database)
    , m_bridge(bridge)
{
}

void WatchHistoryViewModel::reload()
{
    load(++m_generation);
}

QCoro::Task<> WatchHistoryViewModel::load(quint64 generation)
{
    QPointer<WatchHistoryViewModel> self(this);
    // Only a page without rows goes back to loading; otherwise the old rows stay up until
    // replaced. As m_loading starts out true, the first load emits nothing here.
    if (m_rows.isEmpty() && !m_loading) {
        m_loading = true;
        Q_EMIT changed();
    }
    QList<MovieRow> entries;
    QString error;
    try {
        co_await m_database.getDatabase();
        entries = co_await m_database.historyList(HistorySize);
    } catch (const std::exception &failure) {
        error = QString::fromUtf8(failure.what());
    }
    // With loads 1 and 2 both running, load 1 ends here and load 2 publishes. The pointer is
    // tested first because m_generation belongs to the object.
    if (!self || generation != m_generation)
        co_return;
    // After a failure entries is still empty, so the old rows give way to the error text alone.
    m_rows.clear();
    for (const MovieRow &entry : entries) {
        m_rows << QVariantMap{
            {QStringLiteral("number"), m_rows.size() + 1},
            {QStringLiteral("code"), entry.value(QStringLiteral("code")).toString()},
            {QStringLiteral("title"), HistoryRules::title(entry)},
            {QStringLiteral("poster"), HistoryRules::poster(entry)},
            {QStringLiteral("progress"), HistoryRules::progressLine(entry, m_bridge)},
        };
    }
    m_loading = false;
    m_errorText = error.isEmpty() ? QString() : QStringLiteral("Lỗi tải lịch sử: ") + error;
    Q_EMIT changed();
    Q_EMIT reloaded();
}

void WatchHistoryViewModel::open(const QString &code)
{
    if (code.isEmpty())
        return;
    m_awaitingReturn = true;
    Q_EMIT titleRequested(code);
}

void WatchHistoryViewModel::titleClosed(int pagesLeft)
{
    if (!m_awaitingReturn || pagesLeft > 0)
        return;
    m_awaitingReturn = false;
    reload();
}

void WatchHistoryViewModel::remove(const QString &code)
{
    removeProgress(code);
}

// The code is taken by value because the coroutine outlives the caller's reference.
QCoro::Task<> WatchHistoryViewModel::removeProgress(QString code)
{
    QPointer<WatchHistoryViewModel> self(this);
    QString error;
    try {
        co_await m_database.deleteProgress(code);
    } catch (const std::exception &failure) {
        error = QString::fromUtf8(failure.what());
    }
    if (!self)
        co_return;
    if (error.isEmpty()) {
        reload();
        Q_EMIT notice(QStringLiteral("Đã xóa phim khỏi lịch sử."), 1000, QStringLiteral("info"));
    } else {
        qCWarning(lcHistoryPage).noquote() << QStringLiteral("Lỗi xóa lịch sử: ") + error;
        Q_EMIT notice(QStringLiteral("Lỗi xóa: ") + error, 4000, QStringLiteral("error"));
    }
    Q_EMIT removalSettled();
}
