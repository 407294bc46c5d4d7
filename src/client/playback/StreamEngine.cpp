#include "playback/StreamEngine.h"

#include "common/Digest.h"
#include "common/EventLoopWait.h"
#include "common/RandomToken.h"
#include "platform/LoopbackCertificatePolicy.h"
#include "playback/ListeningProcess.h"
#include "services/NetworkError.h"
#include "services/PlainError.h"
#include "services/SecurityBridge.h"

#include <QCoreApplication>
#include <QCoro/QCoroAbstractSocket>
#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonArray>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <exception>
#include <memory>
#include <utility>

Q_LOGGING_CATEGORY(lcStreamEngine, "quillora.engine")

using namespace std::chrono_literals;

namespace {

constexpr int FirstPort = 40000;
constexpr int LastPort = 49999;
constexpr int TokenLength = 16;
constexpr auto ReadinessTimeout = 15s;
constexpr auto ReadinessInterval = 200ms;
constexpr auto BusyPollInterval = 100ms;
constexpr auto StopSettleTime = 200ms;
// A single connection attempt on loopback is answered at once; this only bounds a stuck one.
constexpr auto ConnectAttemptTimeout = 1s;
// The engine answers a configuration quickly; a hung one must not hold playback forever.
constexpr int ConfigurationTimeoutMs = 30000;

// A text as a JSON string literal, for bodies whose member order is fixed (QJsonObject
// would sort the members).
QByteArray jsonString(const QString &text)
{
    return QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
}

// A fixed wait on the way of every start: a coarse timer may end it 5 % late (10 ms of 200).
QCoro::Task<> sleepPrecisely(std::chrono::milliseconds time)
{
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(time);
    co_await timer;
}

// Whether a TCP connection to the port on this machine opens; closed again at once.
// QCoro's waitForConnected sits out its whole timeout when the connection is refused,
// which is what a starting engine's port does at first; the socket's state settles at
// once either way.
QCoro::Task<bool> portAccepts(quint16 port)
{
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, port);
    while (probe.state() != QAbstractSocket::ConnectedState && probe.state() != QAbstractSocket::UnconnectedState) {
        const auto changed = co_await qCoro(&probe, &QAbstractSocket::stateChanged, ConnectAttemptTimeout);
        if (!changed)
            break;
    }
    const bool open = probe.state() == QAbstractSocket::ConnectedState;
    probe.abort();
    co_return open;
}

}

StreamEngine::StreamEngine(SecurityBridge &bridge, QString executable, QObject *parent)
    : QObject(parent)
    , m_bridge(bridge)
    , m_executable(std::move(executable))
    , m_network(LoopbackCertificatePolicy::newNetworkAccessManager(this))
{
}

StreamEngine &StreamEngine::instance()
{
    static auto *engine = new StreamEngine(SecurityBridge::instance());
    return *engine;
}

QString StreamEngine::engineExecutablePath()
{
#ifdef Q_OS_WIN
    const QString name = QStringLiteral("proxy.exe");
#else
    const QString name = QStringLiteral("proxy");
#endif
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/quillora_assets/assets/bin/") + name);
}

class StreamEngine::Turn
{
public:
    explicit Turn(StreamEngine *engine)
        : m_engine(engine)
    {
    }
    Turn(Turn &&other) noexcept
        : m_engine(std::exchange(other.m_engine, nullptr))
    {
    }
    Turn &operator=(Turn &&) = delete;
    ~Turn()
    {
        if (!m_engine)
            return;  // moved from, or the engine is gone (a stop nobody awaited outlived it)
        ++m_engine->m_servedTicket;
        // Queued: the next in line resumes after this start or stop has fully returned.
        QMetaObject::invokeMethod(m_engine, &StreamEngine::turnPassed, Qt::QueuedConnection);
    }

private:
    QPointer<StreamEngine> m_engine;
};

QCoro::Task<StreamEngine::Turn> StreamEngine::takeTurn()
{
    const quint64 ticket = m_nextTicket++;
    while (m_servedTicket != ticket)
        co_await qCoro(this, &StreamEngine::turnPassed);
    co_return Turn(this);
}

QCoro::Task<> StreamEngine::ensureStarted()
{
    if (m_started && m_servedTicket == m_nextTicket)
        co_return;  // running, and no stop waits for its turn
    const Turn turn = co_await takeTurn();
    if (m_started)
        co_return;  // an earlier start in the queue got it going
    const quint64 run = m_run;
    bool started = false;
    try {
        started = co_await startEngine();
    } catch (const std::exception &error) {
        qCWarning(lcStreamEngine) << "the engine could not be started:" << error.what();
    }
    m_started = started && run == m_run;
}

QCoro::Task<bool> StreamEngine::startEngine()
{
    const quint64 run = m_run;
    m_port = drawFreePort(FirstPort, LastPort);
    m_token = RandomToken::lowerAlnum(TokenLength);
    if (!QFileInfo::exists(m_executable)) {
        qCWarning(lcStreamEngine) << "the engine executable is missing:" << m_executable;
        co_return false;
    }
    const QByteArray configuration = R"({"url":"","token":)" + jsonString(m_token) + R"(,"port":")"
                                     + QByteArray::number(*m_port) + "\"}";
    QElapsedTimer stopwatch;
    stopwatch.start();
    m_bridge.startProxy(m_executable, QString::fromUtf8(configuration));
    qCDebug(lcStreamEngine) << "the runner's start call returned in" << stopwatch.elapsed() << "ms";
    co_return co_await waitUntilListening(run);
}

QCoro::Task<bool> StreamEngine::waitUntilListening(quint64 run)
{
    QElapsedTimer stopwatch;
    stopwatch.start();
    for (int probe = 1; stopwatch.elapsed() < std::chrono::milliseconds(ReadinessTimeout).count(); ++probe) {
        const bool open = co_await portAccepts(quint16(*m_port));
        if (run != m_run)
            co_return false;  // stopped meanwhile
        if (open) {
            // A port someone else took before the engine could listen there must not receive
            // the storage credentials.
            const bool engine = co_await ListeningProcess::isEngine(*m_port, m_executable);
            if (run != m_run)
                co_return false;
            if (!engine) {
                qCWarning(lcStreamEngine) << "something other than the engine listens on port" << *m_port;
                co_return false;
            }
            qCDebug(lcStreamEngine) << "the engine listens on port" << *m_port << "after" << probe << "probe(s), in"
                                    << stopwatch.elapsed() << "ms";
            co_return true;
        }
        co_await QCoro::sleepFor(ReadinessInterval);
        if (run != m_run)
            co_return false;
    }
    qCWarning(lcStreamEngine) << "the engine did not answer on its port within 15 s";
    co_return false;
}

QCoro::Task<> StreamEngine::configure(QString folderId, QString encryptedCredentials)
{
    const QString key = Digest::sha256Hex(encryptedCredentials.toUtf8()) + u'_' + folderId;
    if (m_configured && m_configurationKey == key)
        co_return;
    if (m_busy) {
        while (m_busy)
            co_await QCoro::sleepFor(BusyPollInterval);
        if (m_configured && m_configurationKey == key)
            co_return;
    }
    m_busy = true;
    m_configured = false;

    std::exception_ptr failure;
    try {
        if (!m_started)
            co_await ensureStarted();
        if (!m_started)
            throw NetworkError(QStringLiteral("The streaming engine cannot be reached: it did not start."));
        const quint64 run = m_run;
        co_await sendConfiguration(folderId, encryptedCredentials);
        if (run != m_run)
            throw PlainError(QStringLiteral("The streaming engine was stopped during its configuration."));
        m_configured = true;
        m_configurationKey = key;
        m_busy = false;
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    m_configured = false;
    co_await stop();
    m_busy = false;
    std::rethrow_exception(failure);
}

QCoro::Task<> StreamEngine::sendConfiguration(const QString &folderId, const QString &encryptedCredentials)
{
    QNetworkRequest request(QUrl(QStringLiteral("https://127.0.0.1:") + QString::number(m_port.value_or(0)) + QStringLiteral("/api/play")));
    request.setRawHeader("X-Asset-Tag", m_token.toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json; charset=utf-8"));
    request.setTransferTimeout(ConfigurationTimeoutMs);
    // The engine's certificate is made at its start and trusted by nobody: accept it for
    // this request only.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    request.setSslConfiguration(tls);

    const QByteArray body = R"({"encrypted_sa":)" + jsonString(encryptedCredentials) + R"(,"folder_id":)"
                            + jsonString(folderId) + R"(,"file_path":""})";

    QElapsedTimer stopwatch;
    stopwatch.start();
    std::unique_ptr<QNetworkReply> reply(m_network->post(request, body));
    co_await reply.get();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        throw NetworkError(QStringLiteral("The streaming engine cannot be reached: ") + reply->errorString());
    const QByteArray answer = reply->readAll();
    if (status.toInt() != 200)
        throw PlainError(QStringLiteral("Engine rejected playback: HTTP ") + QString::number(status.toInt()) + QStringLiteral(" - ")
                         + QString::fromUtf8(answer));
    qCDebug(lcStreamEngine) << "the engine took its configuration in" << stopwatch.elapsed() << "ms";
}

int StreamEngine::drawFreePort(int first, int last)
{
    constexpr int Draws = 20;
    int port = RandomToken::between(first, last);
    for (int draw = 1; draw < Draws; ++draw) {
        QTcpServer trial;
        if (trial.listen(QHostAddress::LocalHost, quint16(port)))
            break;
        port = RandomToken::between(first, last);
    }
    return port;
}

QString StreamEngine::encodedStreamPath(const QString &filePath)
{
    const QString path = filePath.startsWith(u'/') ? filePath.mid(1) : filePath;
    // toPercentEncoding keeps letters, digits and "-._~"; the rest of the unreserved set
    // ("!*'()") is added here.
    return QString::fromLatin1(QUrl::toPercentEncoding(path, "!*'()")).replace(QStringLiteral("%2F"), QStringLiteral("/"));
}

QString StreamEngine::streamUrl(const QString &filePath) const
{
    if (!m_configured)
        throw PlainError(QStringLiteral("Stream not ready."));
    return QStringLiteral("https://127.0.0.1:") + QString::number(*m_port) + QStringLiteral("/stream/") + encodedStreamPath(filePath)
           + QStringLiteral("?token=") + m_token;
}

QCoro::Task<> StreamEngine::stop()
{
    m_configured = false;
    m_configurationKey.clear();
    ++m_run;  // a start waiting for readiness gives up at its next look
    const Turn turn = co_await takeTurn();
    m_configured = false;
    m_configurationKey.clear();
    ++m_run;  // and so does anything started while this stop waited for its turn
    QElapsedTimer stopwatch;
    stopwatch.start();
    // An idle kept-alive connection of ours would hold the engine's graceful end back.
    m_network->clearConnectionCache();
    m_bridge.stopProxy();
    m_bridge.stopRclone();
    if (m_started && m_port) {
        try {
            co_await ListeningProcess::end(*m_port, m_executable);
        } catch (const std::exception &error) {
            qCWarning(lcStreamEngine) << "ending the engine's listener failed:" << error.what();
        }
    }
    m_started = false;
    qCDebug(lcStreamEngine) << "the engine ended in" << stopwatch.elapsed() << "ms";
    co_await sleepPrecisely(StopSettleTime);
}

bool StreamEngine::finishPending(std::chrono::milliseconds limit)
{
    return runEventsUntil([this] { return m_servedTicket == m_nextTicket; }, limit);
}

QCoro::Task<bool> StreamEngine::isAnswering()
{
    if (!m_started || !m_port)
        co_return false;
    co_return co_await portAccepts(quint16(*m_port));
}

StreamRecord StreamEngine::openStreamRecord(const QString &streamUrl)
{
    clearStreamRecord();
    m_record = StreamRecord{QString::fromLatin1(StreamAssetTag), streamUrl};
    return *m_record;
}

void StreamEngine::clearStreamRecord()
{
    m_record.reset();
}
