/*
 * Runs the engine as a child process and talks to it over HTTPS on the loopback interface. start()
 * writes the configuration as one JSON line, then polls the log file that receives the child's
 * standard error until a port is announced and accepts a connection. play() needs that port, so it
 * must follow a successful start. The token and key made at construction go into the configuration
 * and are used again for requests and sealed credentials, so both sides agree.
 */
#include "EngineProcess.h"

#include "HttpsExchange.h"

#include "common/RandomToken.h"
#include "common/SecretBox.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QThread>

#include <cctype>

EngineProcess::EngineProcess()
    : m_port(0),
      m_token(RandomToken::lowerAlnum(16).toLatin1()),
      m_credentialsKey(QString::fromLatin1(SecretBox::generateKey().toBase64()))
{
}

// Asks the engine to end and waits up to five seconds before killing it; the last wait lets
// QProcess collect the exit.
EngineProcess::~EngineProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString EngineProcess::executable()
{
    return qEnvironmentVariable("QUILLORA_BIN_DIR") + QStringLiteral("/quillora-engine");
}

// Takes the digits after the last mark, so text ending in :40123 gives 40123. The log is appended
// to across restarts, which is why the search runs from the end.
int EngineProcess::listeningPort(const QByteArray &log)
{
    static const QByteArray Mark = "listening on https://127.0.0.1:";
    const qsizetype at = log.lastIndexOf(Mark);
    if (at < 0)
        return 0;
    const qsizetype start = at + Mark.size();
    qsizetype end = start;
    while (end < log.size() && std::isdigit(static_cast<unsigned char>(log[end])))
        ++end;
    return log.mid(start, end - start).toInt();
}

QJsonObject EngineProcess::config() const
{
    QJsonObject config{{"url", ""},
                       {"token", QString::fromLatin1(m_token)},
                       {"port", QString::number(m_port)},
                       {"credentials_key", m_credentialsKey},
                       {"asset_tag", QString::fromLatin1(AssetTag)}};
    // Extra members go in last and replace a default of the same name.
    for (auto it = m_extraConfig.begin(); it != m_extraConfig.end(); ++it)
        config.insert(it.key(), it.value());
    return config;
}

bool EngineProcess::start()
{
    // Compact JSON has no line breaks, so the added newline marks the end of the configuration
    // while stdin stays open.
    startRaw({}, QJsonDocument(config()).toJson(QJsonDocument::Compact) + '\n', false);
    return waitUntilListening();
}

void EngineProcess::startRaw(const QStringList &arguments, const QByteArray &standardInput, bool closeInput)
{
    m_process.setProcessEnvironment(m_environment);
    m_process.setStandardErrorFile(m_logDir.filePath("engine.log"), QIODevice::Append);
    m_process.start(executable(), arguments);
    m_process.waitForStarted();
    m_process.write(standardInput);
    m_process.waitForBytesWritten();
    if (closeInput)
        m_process.closeWriteChannel();
}

bool EngineProcess::isPortOpen() const
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(m_port));
    return socket.waitForConnected(1000);
}

bool EngineProcess::waitUntilListening()
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 10000) {
        // An engine that has exited ends the wait at once instead of using up the ten seconds.
        if (m_process.state() == QProcess::NotRunning)
            return false;
        // A port known from an earlier run is kept, and the log is then not read.
        if (m_port == 0)
            m_port = listeningPort(standardError());
        if (m_port != 0 && isPortOpen())
            return true;
        QThread::msleep(50);
    }
    return false;
}

QString EngineProcess::seal(const QJsonObject &credentials) const
{
    return QString::fromLatin1(
        SecretBox::fromBase64Key(m_credentialsKey).seal(QJsonDocument(credentials).toJson(QJsonDocument::Compact)));
}

QByteArray EngineProcess::standardError() const
{
    QFile log(m_logDir.filePath("engine.log"));
    return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
}

int EngineProcess::play(const QJsonObject &credentials, const QString &folderId, QByteArray *body)
{
    const QJsonObject request{{"encrypted_sa", seal(credentials)}, {"folder_id", folderId}, {"file_path", ""}};
    const HttpReply reply = HttpsExchange::send(
        m_port, HttpsExchange::request("POST", "/api/play",
                                       {{"X-Asset-Tag", m_token},
                                        {"Content-Type", "application/json; charset=utf-8"}},
                                       QJsonDocument(request).toJson(QJsonDocument::Compact)));
    // Callers interested only in the status may pass null.
    if (body)
        *body = reply.body;
    return reply.status;
}

QByteArray EngineProcess::streamTarget(const QByteArray &encodedPath) const
{
    return "/stream/" + encodedPath + "?token=" + m_token;
}
