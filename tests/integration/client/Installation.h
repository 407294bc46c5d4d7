#pragma once

#include "ClientStack.h"

#include "services/AuthService.h"
#include "services/DeviceIdentity.h"
#include "sync/PlayerSettings.h"

#include <memory>

// One installation of the client against the backend: its services, player settings,
// device (with the given machine id) and AuthService.
struct Installation
{
    Installation(const BackendFixture &backend, const QString &machineId, const QString &functionsBase = {});

    // A new AuthService, as a restart creates it; the identity client reads its session again.
    void startAuthService();

    ClientStack stack;
    PlayerSettings playerSettings;
    DeviceIdentity device;
    std::unique_ptr<AuthService> service;
};
