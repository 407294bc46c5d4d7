/*
 * Sets up one client installation on top of a ClientStack. The player settings get the cloud
 * first; then the AuthService is created, the player settings follow it, and only after that is
 * the session restored.
 */
#include "Installation.h"

#include "AwaitTask.h"

Installation::Installation(const BackendFixture &backend, const QString &machineId, const QString &functionsBase)
    : stack(backend, functionsBase)
    , playerSettings(stack.preferences)
    , device(stack.bridge, stack.preferences, [machineId] { return machineId; },
             [] { return QStringLiteral("test-host"); })
{
    playerSettings.attachCloud(&stack.auth, &stack.firestore);
    startAuthService();
}

void Installation::startAuthService()
{
    service = std::make_unique<AuthService>(stack.auth, stack.functions, stack.preferences, device,
                                            BackendEndpoint(stack.settings.backendBaseUrl));
    playerSettings.followAccount(service.get());
    awaitTask(stack.auth.restoreSession());
}
