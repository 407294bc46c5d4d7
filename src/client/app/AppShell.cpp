/*
 * Wires the service clients to each other and to the process-wide singletons, and builds the
 * objects the screens use. The constructor attaches the cloud clients to the player settings,
 * restores the session, starts opening the database and runs the root gate. The account service
 * comes later, on the first authService() call, which also creates the user data sync and gives
 * the title screens their services. Notices from both objects leave through the shell's own
 * signals.
 */
#include "app/AppShell.h"

#include "data/DatabaseService.h"
#include "platform/AppPaths.h"
#include "platform/DeploymentSettings.h"
#include "platform/PreferencesStore.h"
#include "playback/StreamEngine.h"
#include "screens/account/CharacterModel.h"
#include "screens/account/LoginForm.h"
#include "screens/title/TitleScreenModel.h"
#include "playback/PlaybackSession.h"
#include "screens/shell/MainScaffold.h"
#include "screens/shell/SignedInArea.h"
#include "services/AuthService.h"
#include "services/SecurityBridge.h"
#include "sync/FavouriteNotices.h"
#include "sync/NewEpisodeTracker.h"
#include "sync/PlayerSettings.h"
#include "sync/UserDataSync.h"

#include <QDir>
#include <QQmlEngine>

#include <exception>

namespace {

// The database opens on its worker thread while the window's QML loads, so the favourite set
// (a scan of every title) is in memory before the signed-in area's load merges into it.
// A failure is logged by the database, and the next use tries again.
QCoro::Task<> openEarly(DatabaseService &database)
{
    // The caller keeps no task to await, so an exception that left this coroutine would reach
    // nobody.
    try {
        co_await database.getDatabase();
    } catch (const std::exception &) {
    }
}

}

// Members are initialised in the order the header declares them, whatever the order here. Keep
// m_endpoint, m_sessions and m_auth declared ahead of the clients that are constructed from them.
AppShell::AppShell(const DeploymentSettings &settings, const QString &appVersion, QObject *parent)
    : QObject(parent)
    , m_appVersion(appVersion)
    , m_supportChatUrl(settings.supportChatUrl.toString())
    , m_renewalUrl(settings.renewalUrl.toString())
    , m_endpoint(settings.backendBaseUrl)
    , m_auth(settings, m_sessions)
    , m_documents(settings, m_auth, QDir(AppPaths::cacheDir()).filePath(QStringLiteral("documents.json")))
    , m_functions(m_auth, SecurityBridge::instance(), m_endpoint)
    , m_device(SecurityBridge::instance(), PreferencesStore::instance())
    , m_catalog(m_auth, SecurityBridge::instance(), m_endpoint,
                PreferencesStore::instance(), NewEpisodeTracker::instance())
    , m_rootGate(PreferencesStore::instance(), m_documents, StreamEngine::instance(), appVersion)
{
    PlayerSettings::instance().attachCloud(&m_auth, &m_documents);
    DatabaseService::instance().setFavouriteNoticeSender(FavouriteNotices::sender(m_functions));
    m_auth.restoreSession();
    // The returned task is dropped on purpose: a QCoro coroutine starts at once and runs to its
    // end without it, so the constructor does not wait for the database.
    openEarly(DatabaseService::instance());
    m_rootGate.run();
}

// Defined here because the header only forward-declares AuthService and UserDataSync, and
// unique_ptr needs the complete types to delete them.
AppShell::~AppShell() = default;

AuthService *AppShell::authService()
{
    // m_authService is set before the rest is built, because the user data sync and
    // provideTitleScreens both read it. Later calls skip the block, so the connections are made
    // once.
    if (!m_authService) {
        m_authService = std::make_unique<AuthService>(m_auth, m_functions, PreferencesStore::instance(), m_device,
                                                      m_endpoint);
        PlayerSettings::instance().followAccount(m_authService.get());
        // The unique_ptr deletes this object. Marking it as owned by C++ keeps the QML garbage
        // collector from deleting it as well.
        QQmlEngine::setObjectOwnership(m_authService.get(), QQmlEngine::CppOwnership);
        connect(m_authService.get(), &AuthService::errorNotice, this,
                [this](const QString &text, int milliseconds) { Q_EMIT notice(text, milliseconds, QStringLiteral("error")); });
        DatabaseService &database = DatabaseService::instance();
        // The merge callback captures a reference to the singleton and not to a local object, so
        // it can still be called after this function returns. The sync uses the account service,
        // so m_userData stays declared after m_authService and is destroyed first.
        m_userData = std::make_unique<UserDataSync>(
            *m_authService, database, m_catalog, NewEpisodeTracker::instance(), PlayerSettings::instance(),
            [&database](QList<ProgressRow> rows) { return database.mergeProgressRows(std::move(rows)); });
        connect(m_userData.get(), &UserDataSync::globalNotice, this, &AppShell::globalNotice);
        provideTitleScreens();
    }
    return m_authService.get();
}

// Called from authService() once m_authService is set. The lambdas capture the shell, so they may
// run only while it exists.
void AppShell::provideTitleScreens()
{
    TitleScreenServices services;
    services.database = &DatabaseService::instance();
    services.bridge = &SecurityBridge::instance();
    services.auth = m_authService.get();
    services.createSession = [this](const MovieRow &title, QObject *parent) {
        AuthService &account = *m_authService;
        // The VIP check is passed as a function, so each call asks the account for its current
        // status instead of using the one from when the session was created.
        auto *session = new PlaybackSession(
            title,
            PlaybackServices{m_functions, StreamEngine::instance(), DatabaseService::instance(), PlayerSettings::instance(),
                             SecurityBridge::instance(), account, [&account] { return account.isVip(); },
                             QDir(AppPaths::dataDir()).filePath(QStringLiteral("subtitle_fonts"))},
            parent);
        // With the session as context object, the connection ends when the session is destroyed,
        // and a later save request cannot reach a dead session.
        connect(&m_lifecycle, &AppLifecycleObserver::progressSaveRequested, session, [session] { session->saveProgress(true); });
        return session;
    };
    services.fetchTitle = [this](QString code) { return m_catalog.fetchDocument(QStringLiteral("movies2"), code); };
    services.subscribeUserDocument = [this](const QString &uid, QObject *parent) {
        return m_documents.subscribe(QStringLiteral("users"), uid, parent);
    };
    TitleScreenModel::setServices(services);
}

NewEpisodeTracker *AppShell::newEpisodes() const
{
    return &NewEpisodeTracker::instance();
}

// Going through authService() means that the first login form also creates the account service and
// everything set up with it.
LoginForm *AppShell::createLoginForm(QObject *owner)
{
    return new LoginForm(*authService(), m_appVersion, owner);
}

SignedInArea *AppShell::createSignedInArea(bool firstRun, QObject *owner)
{
    return new SignedInArea(*authService(), *m_userData, DatabaseService::instance(), PreferencesStore::instance(),
                            firstRun, owner);
}
