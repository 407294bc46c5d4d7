#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

// The process that listens on a local TCP port, found and ended the platform's way. This is
// the last resort of stopping the engine, for when the runner could not end it.
class ListeningProcess
{
public:
    // Ends the process listening on `port` and waits for the platform's tools; errors end
    // the step silently. On Windows: the listener netstat names, ended with taskkill. Elsewhere
    // through /proc, and only when the listener is a child of this process running
    // `engineExecutable`, so no other program is ever touched.
    static QCoro::Task<> end(int port, QString engineExecutable);

    // The process id at the end of the first netstat line that mentions ":" + port and
    // "LISTENING"; "" when there is none.
    static QString idFromNetstat(const QString &netstatOutput, int port);
    // Socket inodes in LISTEN state on `port` in a /proc/net/tcp or /proc/net/tcp6 table.
    static QList<quint64> listeningInodes(const QString &procNetTcp, int port);
};
