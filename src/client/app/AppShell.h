#pragma once

#include "app/AppLifecycleObserver.h"
#include "screens/shell/RootGate.h"
#include "services/CloudFunctionsClient.h"
#include "services/DeviceIdentity.h"
#include "services/FirebaseAuth.h"
#include "services/Firestore.h"
#include "services/KeychainSessionStore.h"
#include "sync/CatalogSync.h"

#include <QObject>
#include <QString>

#include <memory>

class AuthService;
class LoginForm;
class NewEpisodeTracker;
class SignedInArea;
class UserDataSync;
struct DeploymentSettings;

// The composition root of the screen tree: the hosted-service clients and the objects the
// screens bind to. Constructing it makes no network request.
class AppShell : public QObject
{
    Q_OBJECT
    Q_MOC_INCLUDE("services/AuthService.h")
    Q_MOC_INCLUDE("sync/NewEpisodeTracker.h")
    Q_PROPERTY(RootGate *rootGate READ rootGate CONSTANT)
    Q_PROPERTY(AuthService *authService READ authService CONSTANT)
    Q_PROPERTY(NewEpisodeTracker *newEpisodes READ newEpisodes CONSTANT)
    Q_PROPERTY(QString supportChatUrl READ supportChatUrl CONSTANT)
    Q_PROPERTY(QString renewalUrl READ renewalUrl CONSTANT)

public:
    AppShell(const DeploymentSettings &settings, const QString &appVersion, QObject *parent = nullptr);
    ~AppShell() override;


    RootGate *rootGate() { return &m_rootGate; }
    // Created when the first screen asks for it (the account switch, after the gates).
    AuthService *authService();
    NewEpisodeTracker *newEpisodes() const;
    QString supportChatUrl() const { return m_supportChatUrl; }
    QString renewalUrl() const { return m_renewalUrl; }

    // Screen objects, owned by `owner` (the QML item that shows them).
    Q_INVOKABLE LoginForm *createLoginForm(QObject *owner);
    Q_INVOKABLE SignedInArea *createSignedInArea(bool firstRun, QObject *owner);

Q_SIGNALS:
    void notice(const QString &text, int milliseconds, const QString &kind);
    void globalNotice(const QString &title, const QString &message);

private:
    // Hands the title screens the services their playback sessions are built on.
    void provideTitleScreens();

    QString m_appVersion;
    QString m_supportChatUrl;
    QString m_renewalUrl;
    BackendEndpoint m_endpoint;
    KeychainSessionStore m_sessions;
    FirebaseAuth m_auth;
    Firestore m_documents;
    CloudFunctionsClient m_functions;
    DeviceIdentity m_device;
    CatalogSync m_catalog;
    RootGate m_rootGate;
    std::unique_ptr<AuthService> m_authService;
    std::unique_ptr<UserDataSync> m_userData;
    AppLifecycleObserver m_lifecycle;
};
