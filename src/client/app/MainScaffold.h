#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class PreferencesStore;

// The signed-in window frame's state: the visible tab, search mode, the sync button with
// its 60-second cooldown (kept across restarts), the sync notices drawn from the status
// messages, and sign-out. QML draws it.
class MainScaffold : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int currentTab READ currentTab NOTIFY currentTabChanged)
    Q_PROPERTY(bool searchMode READ searchMode NOTIFY searchModeChanged)
    Q_PROPERTY(bool syncing READ syncing NOTIFY syncingChanged)
    Q_PROPERTY(bool cooldown READ cooldown NOTIFY cooldownChanged)
    Q_PROPERTY(bool signingOut READ signingOut NOTIFY signingOutChanged)

public:
    static constexpr qint64 CooldownMs = 60'000;
    static constexpr int TabCount = 6;

    using Action = std::function<void()>;

    // `startSync` starts the manual sync without waiting.
    MainScaffold(PreferencesStore &preferences, Action startSync, QObject *parent = nullptr);

    int currentTab() const { return m_currentTab; }
    bool searchMode() const { return m_searchMode; }
    bool syncing() const { return m_syncing; }
    bool cooldown() const { return m_cooldown; }
    bool signingOut() const { return m_signingOut; }

    // Leaves search mode first when it is on.
    Q_INVOKABLE void selectTab(int index);
    Q_INVOKABLE void pressSync();
    void setSearchMode(bool on);
    void setSigningOut(bool on);

    // The status stream of the database service.
    void handleStatusText(const QString &text);
    void handleStatusError(const QString &error);

    // The rest of the cooldown after a manual sync at `lastSyncMs`; 0 when over.
    static qint64 cooldownRemainingMs(qint64 lastSyncMs, qint64 nowMs);
    static bool marksRunningSync(const QString &text);

Q_SIGNALS:
    void currentTabChanged();
    void searchModeChanged();
    void syncingChanged();
    void cooldownChanged();
    void signingOutChanged();
    // kind: "info", "warning" or "error"
    void notice(const QString &text, int milliseconds, const QString &kind);

private:
    void startCooldown(qint64 milliseconds);
    void setSyncing(bool syncing);

    PreferencesStore &m_preferences;
    Action m_startSync;
    QTimer m_cooldownTimer;
    int m_currentTab = 0;
    bool m_searchMode = false;
    bool m_syncing = false;
    bool m_syncNoticeShown = false;
    bool m_cooldown = false;
    bool m_signingOut = false;
};
