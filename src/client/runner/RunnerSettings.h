#pragma once

#include <QString>

// What the runner needs from the deployment: set once at start-up, before the bridge binds.
struct RunnerSettings
{
    QString apiKey;
    QString engineCredentialsKey;
    QString cipherKeyFile;  // private per-installation key of the token cipher

    static const RunnerSettings &current();
    static void setCurrent(const RunnerSettings &settings);
};
