#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

// The processes that listen on a local TCP port, found the platform's way (netstat on
// Windows, /proc elsewhere). Only a child of this process that runs the engine executable
// ever counts as the engine: any other program that listens there is neither ended nor
// trusted.
class ListeningProcess
{
public:
    // Ends the engine this process started when it listens on `port`, and waits for it;
    // errors end the step silently. This is the last resort of stopping the engine, for when
    // the runner could not end it.
    static QCoro::Task<> end(int port, QString engineExecutable);
    // True when something listens on `port` and every listener there is the engine this
    // process started, so that a connection to the port reaches the engine and nothing else.
    static QCoro::Task<bool> isEngine(int port, QString engineExecutable);

    // The process ids of the listeners on `port` in the output of "netstat -ano -p tcp", in
    // the order given, each once. A line counts when its state is "LISTENING" and its local
    // address ends in ":" + port exactly.
    static QList<qint64> listenersFromNetstat(const QString &netstatOutput, int port);
    // Socket inodes in LISTEN state on `port` in a /proc/net/tcp or /proc/net/tcp6 table.
    static QList<quint64> listeningInodes(const QString &procNetTcp, int port);

private:
    struct Listeners
    {
        QList<qint64> engines; // listeners that are the engine
        bool onlyEngines = false; // every listener on the port is among them
    };
    static QCoro::Task<Listeners> listeners(int port, QString engineExecutable);
};
