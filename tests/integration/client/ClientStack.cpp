/*
 * Builds the client's services for one test from a backend fixture. Sign-in and document calls go
 * straight to the backend, while function calls may be sent to another base URL. The members are
 * built in the order the header declares them, so the folder, the settings and the bridge exist
 * before the functions client asks for them.
 */
#include "ClientStack.h"

#include "runner/RunnerSettings.h"
#include "services/ExecutableSymbols.h"

#include <stdexcept>

DeploymentSettings ClientStack::settingsFor(const BackendFixture &backend, const QString &functionsBase)
{
    DeploymentSettings settings;
    settings.backendBaseUrl = QUrl(functionsBase.isEmpty() ? backend.baseUrl() : functionsBase);
    settings.firebase.apiKey = backend.secret("webApiKey");
    settings.firebase.projectId = backend.secret("projectId");
    settings.authEndpoint = QUrl(backend.baseUrl());
    settings.firestoreEndpoint = QUrl(backend.baseUrl());
    settings.clientApiKey = backend.secret("clientApiKey");
    return settings;
}

static const SecurityBridge &boundBridge(SecurityBridge &bridge, const DeploymentSettings &settings,
                                         const QString &cipherKeyFile)
{
    RunnerSettings::setCurrent({settings.clientApiKey, {}, cipherKeyFile});
    // If the runner functions cannot be found, this throws while the constructor's member list is
    // still running, so no ClientStack comes into being with an unbound bridge.
    if (!bridge.bind(ExecutableSymbols::find))
        throw std::runtime_error("the test executable does not export the runner functions");
    return bridge;
}

ClientStack::ClientStack(const BackendFixture &backend, const QString &functionsBase)
    : settings(settingsFor(backend, functionsBase))
    , auth(settings, sessions)
    , firestore(settings, auth)
    , functions(auth, boundBridge(bridge, settings, home.filePath(QStringLiteral("cipher.key"))), BackendEndpoint(settings.backendBaseUrl))
    , preferences(home.filePath(QStringLiteral("preferences.json")))
{
}

QCoro::Task<AuthUser> ClientStack::signIn(const QString &email, const QString &password)
{
    co_return co_await auth.signInWithEmailAndPassword(email, password);
}
