#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// The real quillora-engine as a child process, configured through its standard input the
// way the runner does it, with a fresh token and credentials key. It takes a free port of
// its own choosing (port 0) and the port is read back from its log, so parallel tests
// never race for one; a restart of the same process object reuses that port.
class EngineProcess
{
public:
    static inline const QByteArray AssetTag = "quillora-stream-asset";

    EngineProcess();
    ~EngineProcess();

    // Extra members of the start-up JSON (cache sizes) and the child's environment.
    QJsonObject &extraConfig() { return m_extraConfig; }
    QProcessEnvironment &environment() { return m_environment; }

    QJsonObject config() const;
    // Starts with the configuration on stdin, which stays open as the runner keeps it;
    // true once the port accepts connections.
    bool start();
    // Starts with `arguments`, writing `standardInput` (if any), then closing stdin unless
    // told to keep it open.
    void startRaw(const QStringList &arguments, const QByteArray &standardInput, bool closeInput = true);
    bool waitUntilListening();
    bool isPortOpen() const;

    int port() const { return m_port; }
    QByteArray token() const { return m_token; }
    QString credentialsKey() const { return m_credentialsKey; }
    QString seal(const QJsonObject &credentials) const;
    QProcess &process() { return m_process; }
    // Everything the engine wrote to its standard error so far.
    QByteArray standardError() const;

    // POST /api/play with the run token as asset tag, as the client sends it.
    int play(const QJsonObject &credentials, const QString &folderId, QByteArray *body = nullptr);
    // GET /stream/<encodedPath> with the right token and tag, and optional Range.
    QByteArray streamTarget(const QByteArray &encodedPath) const;

    static QString executable();
    // The port of the last "listening on" line of an engine log; 0 when none.
    static int listeningPort(const QByteArray &log);

private:
    QProcess m_process;
    QProcessEnvironment m_environment = QProcessEnvironment::systemEnvironment();
    QJsonObject m_extraConfig;
    int m_port;
    QByteArray m_token;
    QString m_credentialsKey;
    QTemporaryDir m_logDir;
};
