/*
 * Keeps the window frame's state and changes it in response to user actions and sync status
 * messages, emitting a signal when a value really changes. A sync press starts the work and a
 * timed cooldown, while the syncing flag follows the status messages alone. The press time is
 * stored, so a new instance can resume the rest of the cooldown. Search text, query and mode are
 * linked: clearing the text ends the mode, and leaving the mode clears the rest.
 */
#include "screens/shell/MainScaffold.h"

#include "common/Clock.h"
#include "platform/PreferenceKeys.h"
#include "platform/PreferencesStore.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QPointer>

#include <exception>

Q_LOGGING_CATEGORY(lcScaffold, "quillora.scaffold")

MainScaffold::MainScaffold(PreferencesStore &preferences, Actions actions, QObject *parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_actions(std::move(actions))
{
    m_cooldownTimer.setSingleShot(true);
    connect(&m_cooldownTimer, &QTimer::timeout, this, [this] {
        m_cooldown = false;
        Q_EMIT cooldownChanged();
    });
    try {
        // With no stored time, 0 puts the last sync far in the past, so no cooldown starts.
        const qint64 last = m_preferences.getInt(PreferenceKeys::LastManualSyncTime).value_or(0);
        if (const qint64 remaining = cooldownRemainingMs(last, Clock::nowMs()))
            startCooldown(remaining);
    } catch (const std::exception &error) {
        qCWarning(lcScaffold) << "last manual sync time unreadable:" << error.what();
    }
}

qint64 MainScaffold::cooldownRemainingMs(qint64 lastSyncMs, qint64 nowMs)
{
    const qint64 elapsed = nowMs - lastSyncMs;
    // A sync 45,000 ms ago leaves 15,000. A negative elapsed time, as after the clock was set
    // back, gives 0 rather than an overlong wait.
    return elapsed >= 0 && elapsed < CooldownMs ? CooldownMs - elapsed : 0;
}

bool MainScaffold::marksRunningSync(const QString &text)
{
    return text.contains(QStringLiteral("Đang")) || text.contains(QStringLiteral("kiểm tra"));
}

void MainScaffold::selectTab(int index)
{
    if (index < 0 || index >= TabCount)
        return;
    // Runs before the index comparison, so choosing the current tab still closes the search.
    leaveSearch();
    if (index != m_currentTab) {
        m_currentTab = index;
        Q_EMIT currentTabChanged();
    }
}

void MainScaffold::submitSearch(const QString &text)
{
    editSearchText(text);
    const QString query = text.trimmed();
    if (query.isEmpty()) {
        leaveSearch();
        return;
    }
    // Repeating the same query while searching emits nothing; "abc " after "abc" trims to the same
    // query.
    if (m_searchMode && query == m_query)
        return;
    m_query = query;
    m_searchMode = true;
    Q_EMIT searchModeChanged();
}

void MainScaffold::editSearchText(const QString &text)
{
    if (text != m_searchText) {
        m_searchText = text;
        Q_EMIT searchTextChanged();
    }
    // Tests the untrimmed text, so typed spaces keep search mode on until they are submitted.
    if (text.isEmpty() && m_searchMode)
        leaveSearch();
}

void MainScaffold::leaveSearch()
{
    const bool wasOn = m_searchMode;
    // Cleared before the text signal goes out, so a handler that writes the empty text back does
    // not enter this method again.
    m_searchMode = false;
    m_query.clear();
    if (!m_searchText.isEmpty()) {
        m_searchText.clear();
        Q_EMIT searchTextChanged();
    }
    if (wasOn)
        Q_EMIT searchModeChanged();
}

void MainScaffold::setSigningOut(bool on)
{
    if (on != m_signingOut) {
        m_signingOut = on;
        Q_EMIT signingOutChanged();
    }
}

void MainScaffold::pressSync()
{
    // The cooldown also covers the gap between a press and the first status message that marks the
    // sync as running.
    if (m_syncing || m_cooldown) {
        Q_EMIT notice(QStringLiteral("Bạn vừa đồng bộ gần đây. Vui lòng thử lại sau 1 phút."), 4000,
                      QStringLiteral("warning"));
        return;
    }
    qCInfo(lcScaffold).noquote() << "[MainScaffold] Sync button pressed on Desktop (V2). Running Cloud Sync (V2)...";
    m_actions.startSync();
    startCooldown(CooldownMs);
    try {
        m_preferences.setInt(PreferenceKeys::LastManualSyncTime, Clock::nowMs());
    } catch (const std::exception &error) {
        // A failed write costs only the resumption after a restart; the running timer still
        // enforces the cooldown.
        qCWarning(lcScaffold) << "cannot store the manual sync time:" << error.what();
    }
}

void MainScaffold::signOut()
{
    if (!m_signingOut)
        runSignOut();
}

QCoro::Task<> MainScaffold::runSignOut()
{
    // The object may be destroyed while the coroutine is suspended, so members are touched
    // afterwards only if this pointer is still set.
    QPointer<MainScaffold> self(this);
    setSigningOut(true);
    try {
        co_await m_actions.signOut();
    } catch (const std::exception &error) {
        qCWarning(lcScaffold) << "sign-out failed:" << error.what();
    }
    if (self)
        setSigningOut(false);
}

void MainScaffold::firstFrameShown()
{
    if (m_firstFrameShown)
        return;
    m_firstFrameShown = true;
    qCInfo(lcScaffold).noquote() << "Đồng bộ dữ liệu yêu thích ban đầu vào DB (V2)...";
    m_actions.mergeInitialFavourites();
    qCInfo(lcScaffold).noquote() << "[POLLING] Desktop platform detected (V2). Polling is disabled.";
}

void MainScaffold::startCooldown(qint64 milliseconds)
{
    // The cast is lossless, as callers pass at most 60,000. Starting an active timer restarts it.
    m_cooldownTimer.start(int(milliseconds));
    if (!m_cooldown) {
        m_cooldown = true;
        Q_EMIT cooldownChanged();
    }
}

void MainScaffold::setSyncing(bool syncing)
{
    if (syncing != m_syncing) {
        m_syncing = syncing;
        Q_EMIT syncingChanged();
    }
}

void MainScaffold::handleStatusText(const QString &text)
{
    const bool running = marksRunningSync(text);
    // The flag turns a stream of messages into one start and one finish notice: further running
    // messages are silent, and the first other text ends the sync.
    if (running && !m_syncNoticeShown) {
        Q_EMIT notice(QStringLiteral("Bắt đầu đồng bộ..."), 2000, QStringLiteral("info"));
        m_syncNoticeShown = true;
    } else if (!running && m_syncNoticeShown) {
        Q_EMIT notice(QStringLiteral("Đồng bộ hoàn tất"), 2000, QStringLiteral("info"));
        m_syncNoticeShown = false;
    }
    setSyncing(m_syncNoticeShown);
}

void MainScaffold::handleStatusError(const QString &error)
{
    Q_EMIT notice(QStringLiteral("Lỗi đồng bộ: ") + error, 4000, QStringLiteral("error"));
    if (m_syncing) {
        // Reset together with the syncing flag, so a later ordinary message does not announce
        // completion after an error.
        m_syncNoticeShown = false;
        setSyncing(false);
    }
}
