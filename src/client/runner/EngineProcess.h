#pragma once

#include <QByteArray>
#include <QPointer>
#include <QProcess>
#include <QString>

#include <mutex>

// The streaming engine process the runner started: at most one at a time. Its
// configuration, secrets included, goes to its standard input, never to its command line
// or environment. Called from the UI thread; the lock only keeps overlapping calls apart.
//
// The engine's standard input is a pipe only this process holds the writing end of, and it
// stays open while the engine should run: the engine ends when it closes. Closing it is
// how the engine is asked to end on every platform (a console program on Windows hears no
// terminate request), and when this process dies in any way, the system closes it, so the
// engine never outlives the client on its port.
class EngineProcess
{
public:
    static EngineProcess &instance();

    // Ends any earlier run, starts `executable` and writes `configurationLine` to its
    // standard input, which stays open. Returns once the engine reports that it listens,
    // or after a second at most; false when the process could not be started.
    bool start(const QString &executable, const QByteArray &configurationLine);
    // Asks the engine to end (closes its standard input, and SIGTERM where there is one),
    // and kills it when it is still there after a short grace.
    void stop();
    // The running engine's process id; 0 when none runs.
    qint64 processId();

private:
    void stopLocked();
    // Whether the engine's first line on its standard output came within the bound and
    // says that it listens.
    static bool waitUntilListening(QProcess &process);

    std::mutex m_mutex;
    // Owned by the application object, so an engine still running at exit ends with it.
    QPointer<QProcess> m_process;
};
