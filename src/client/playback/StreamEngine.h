#pragma once

#include "platform/StreamRecord.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

class QNetworkAccessManager;
class SecurityBridge;

// Process-wide controller of the local streaming engine and holder of the current stream
// record, which the loopback certificate policy consults.
//
// The engine runs on a random loopback port with a random run token; both are drawn anew
// at every start, so stream URLs of an earlier run stop working after `stop`. All
// operations run on the UI event loop and interleave only at their waits; starts and stops
// take turns in the order they were asked for, so a stop never ends a later start's engine.
class StreamEngine : public QObject, public StreamRecordSource
{
    Q_OBJECT

public:
    explicit StreamEngine(SecurityBridge &bridge, QString executable = engineExecutablePath(),
                          QObject *parent = nullptr);
    static StreamEngine &instance();

    // Where the application ships the engine: among its packaged assets beside the executable.
    static QString engineExecutablePath();

    // Starts the engine unless it runs. Never throws: a failure leaves the engine not started
    // and shows up at the next configure. Overlapping calls start it once.
    QCoro::Task<> ensureStarted();
    // Makes the engine serve the storage these credentials open. Throws on failure, after
    // stopping the engine.
    QCoro::Task<> configure(QString folderId, QString encryptedCredentials);
    // The URL the player opens for a file below the configured folder. Throws
    // PlainError("Stream not ready.") before a successful configure.
    QString streamUrl(const QString &filePath) const;
    // Never throws. A start still waiting for the engine to listen is abandoned at once.
    QCoro::Task<> stop();
    // Runs the event loop until no start or stop runs or waits for its turn, for at most
    // `limit`; true when none is left. For the end of the process: a stop nobody awaits (a
    // title screen's, going with the window) needs the loop to finish and free its state.
    bool finishPending(std::chrono::milliseconds limit);
    // Whether the started engine still accepts connections on its port (it may have died
    // since it was configured). Never throws.
    QCoro::Task<bool> isAnswering();

    // Replaces any current record by (asset tag, stream URL) and returns it.
    StreamRecord openStreamRecord(const QString &streamUrl);
    void clearStreamRecord();
    std::optional<StreamRecord> currentStreamRecord() const override { return m_record; }

    bool isStarted() const { return m_started; }
    bool isConfigured() const { return m_configured; }
    std::optional<int> port() const { return m_port; }
    QString token() const { return m_token; }

    // The file path as it appears after "/stream/": one leading "/" dropped, every character
    // outside the unreserved set percent-encoded as UTF-8, the separators kept.
    static QString encodedStreamPath(const QString &filePath);
    // A random port of [first, last] that nothing on this machine holds now: on Linux the
    // range lies within the ports given to outgoing connections, and one of those, even
    // closed and waiting out its TIME_WAIT, keeps the engine from listening. After a few
    // held draws the last one is taken as it is.
    static int drawFreePort(int first, int last);

Q_SIGNALS:
    void turnPassed();

private:
    // Ends a start's or a stop's turn when it goes out of scope.
    class Turn;
    QCoro::Task<Turn> takeTurn();
    QCoro::Task<bool> startEngine();
    QCoro::Task<bool> waitUntilListening(quint64 run);
    QCoro::Task<> sendConfiguration(const QString &folderId, const QString &encryptedCredentials);

    SecurityBridge &m_bridge;
    const QString m_executable;
    QNetworkAccessManager *m_network = nullptr;

    bool m_configured = false;
    bool m_busy = false;
    bool m_started = false;
    // Starts and stops are served one at a time, by ticket.
    quint64 m_nextTicket = 0;
    quint64 m_servedTicket = 0;
    // Counts stops, so a start or configuration that a stop overtook knows it is stale.
    quint64 m_run = 0;
    std::optional<int> m_port;
    QString m_token;
    QString m_configurationKey;
    std::optional<StreamRecord> m_record;
};
