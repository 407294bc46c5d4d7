#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <functional>

class PreferencesStore;

// The signed-in window frame's state: the visible tab, search mode, the sync button with
// its 60-second cooldown (kept across restarts), the sync notices drawn from the status
// messages, and sign-out. QML draws it.
class MainScaffold : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("created by the application")
    Q_PROPERTY(int currentTab READ currentTab NOTIFY currentTabChanged)
    Q_PROPERTY(bool searchMode READ searchMode NOTIFY searchModeChanged)
    // The search box's text, one for the box of normal and of search mode.
    Q_PROPERTY(QString searchText READ searchText WRITE editSearchText NOTIFY searchTextChanged)
    // The last submitted search (trimmed); empty outside search mode.
    Q_PROPERTY(QString query READ query NOTIFY searchModeChanged)
    Q_PROPERTY(bool syncing READ syncing NOTIFY syncingChanged)
    Q_PROPERTY(bool cooldown READ cooldown NOTIFY cooldownChanged)
    Q_PROPERTY(bool signingOut READ signingOut NOTIFY signingOutChanged)

public:
    static constexpr qint64 CooldownMs = 60'000;
    static constexpr int TabCount = 6;

    // What the frame asks of the services; each starts its work without waiting for it.
    struct Actions
    {
        std::function<void()> startSync;
        std::function<void()> mergeInitialFavourites;
        std::function<QCoro::Task<>()> signOut;
    };

    MainScaffold(PreferencesStore &preferences, Actions actions, QObject *parent = nullptr);

    int currentTab() const { return m_currentTab; }
    bool searchMode() const { return m_searchMode; }
    QString searchText() const { return m_searchText; }
    QString query() const { return m_query; }
    bool syncing() const { return m_syncing; }
    bool cooldown() const { return m_cooldown; }
    bool signingOut() const { return m_signingOut; }

    // Leaves search mode first when it is on.
    Q_INVOKABLE void selectTab(int index);
    Q_INVOKABLE void pressSync();
    // Enter in the search box: a non-empty trimmed text different from the query starts
    // (or redoes) the search for it; an empty one leaves search mode.
    Q_INVOKABLE void submitSearch(const QString &text);
    // The box's text as typed; emptying it leaves search mode.
    Q_INVOKABLE void editSearchText(const QString &text);
    // The back arrow, the clear button: search mode off, the box and the query emptied.
    Q_INVOKABLE void leaveSearch();
    // Signs out; the button stays disabled meanwhile.
    Q_INVOKABLE void signOut();
    // Once the frame is on screen: the initial favourites merge.
    Q_INVOKABLE void firstFrameShown();

    // The status stream of the database service.
    void handleStatusText(const QString &text);
    void handleStatusError(const QString &error);

    // The rest of the cooldown after a manual sync at `lastSyncMs`; 0 when over.
    static qint64 cooldownRemainingMs(qint64 lastSyncMs, qint64 nowMs);
    static bool marksRunningSync(const QString &text);

Q_SIGNALS:
    void currentTabChanged();
    void searchModeChanged();
    void searchTextChanged();
    void syncingChanged();
    void cooldownChanged();
    void signingOutChanged();
    // kind: "info", "warning" or "error"
    void notice(const QString &text, int milliseconds, const QString &kind);

private:
    void startCooldown(qint64 milliseconds);
    void setSyncing(bool syncing);
    void setSigningOut(bool on);
    QCoro::Task<> runSignOut();

    PreferencesStore &m_preferences;
    Actions m_actions;
    QTimer m_cooldownTimer;
    int m_currentTab = 0;
    bool m_searchMode = false;
    QString m_searchText;
    QString m_query;
    bool m_syncing = false;
    bool m_syncNoticeShown = false;
    bool m_cooldown = false;
    bool m_signingOut = false;
    bool m_firstFrameShown = false;
};
