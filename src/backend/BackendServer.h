#pragma once

#include <QString>

class DataFolder;

// Serves identity, documents, functions, media and episode storage on one port.
class BackendServer
{
public:
    struct Options
    {
        QString host = "127.0.0.1";
        int port = 5080;
        QString tlsCert;
        QString tlsKey;
        QString publicUrl; // empty: derived from the listen address
        bool localStorageCredentials = false;
        int registrationsPerAddress = 20; // accounts per client address and hour
    };

    BackendServer(DataFolder &folder, Options options);
    // Binds, prints the port as the first line of standard output, then serves until killed.
    // Returns the process exit code.
    int run();

    static bool isLoopbackHost(const QString &host);

private:
    DataFolder &m_folder;
    Options m_options;
};
