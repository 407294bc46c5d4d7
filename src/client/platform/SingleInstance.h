#pragma once

#include <QLockFile>
#include <QObject>

class QLocalServer;
class QLocalSocket;

// One client per user (per data folder). The first process holds a lock file in the data
// folder and listens on a local socket named after that folder; a later process finds the
// lock held, asks the holder to raise its window and ends, before it touches anything else.
// A lock left by a killed process names a process that no longer runs: it is taken over.
// The hand-over carries one fixed word and nothing else, so another process can never make
// this one open a file, a link or a title.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    explicit SingleInstance(const QString &dataDir, QObject *parent = nullptr);
    ~SingleInstance() override;

    // True when another client of this user runs; it has been asked to raise its window.
    // False when this process is the first: it now holds the lock. Needs no application
    // object, so a second start ends before it connects to the display.
    bool handOverToRunning();
    // The first process, once its application object exists: later starts reach it here.
    void listen();
    // The event loop has ended: later starts wait for the lock instead of handing over.
    void stopListening();

signals:
    void raiseRequested();

private:
    void readRequest(QLocalSocket *socket);
    bool askRunningToRaise();

    QString m_serverName;
    QLockFile m_lock;
    QLocalServer *m_server = nullptr;
};
