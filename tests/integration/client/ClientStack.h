#pragma once

#include "BackendFixture.h"

#include "platform/DeploymentSettings.h"
#include "platform/PreferencesStore.h"
#include "services/CloudFunctionsClient.h"
#include "services/FirebaseAuth.h"
#include "services/Firestore.h"
#include "services/MemorySessionStore.h"
#include "services/SecurityBridge.h"

#include <QTemporaryDir>

#include <QCoro/QCoroTask>

// The client's service objects wired to a real quillora-backend, as the application wires
// them, with an in-memory session store and preferences in a temporary folder.
struct ClientStack
{
    // `functionsBase` sends function calls elsewhere (a canned server); empty: the backend.
    explicit ClientStack(const BackendFixture &backend, const QString &functionsBase = {});

    static DeploymentSettings settingsFor(const BackendFixture &backend, const QString &functionsBase = {});

    QCoro::Task<AuthUser> signIn(const QString &email, const QString &password);

    QTemporaryDir home;
    DeploymentSettings settings;
    SecurityBridge bridge;  // bound to this executable's runner exports, with the backend's key
    MemorySessionStore sessions;
    FirebaseAuth auth;
    Firestore firestore;
    CloudFunctionsClient functions;
    PreferencesStore preferences;
};
