#pragma once

#include <QObject>

#include <memory>

// Hears the system ask the whole process to end: SIGTERM (logout, shutdown, a service
// manager), SIGHUP (the terminal or session gone) and SIGINT on POSIX systems, the
// session-end message on Windows. Each request is turned into endRequested on the UI
// event loop, so the client can close as the window's close does instead of dying where it
// stands. One watcher per process.
class SessionEndWatcher : public QObject
{
    Q_OBJECT

public:
    explicit SessionEndWatcher(QObject *parent = nullptr);
    ~SessionEndWatcher() override;

Q_SIGNALS:
    void endRequested();

private:
    struct Native;
    std::unique_ptr<Native> m_native;
};
