#include "platform/SingleInstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QThread>
#include <QTimer>

Q_LOGGING_CATEGORY(lcInstance, "quillora.instance")

namespace {

const QByteArray RaiseRequest = QByteArrayLiteral("raise\n");
constexpr int ConnectWaitMs = 200;
// Longer than a closing client takes to finish its saves and exit.
constexpr int HandOverWaitMs = 6000;

// The socket's name stands for the data folder; hashed, since a socket path is short on Unix
// and a pipe name may not hold a path's characters on Windows.
QString serverNameFor(const QString &dataDir)
{
    const QByteArray folder = QDir(dataDir).absolutePath().toUtf8();
    return QStringLiteral("quillora-")
        + QString::fromLatin1(QCryptographicHash::hash(folder, QCryptographicHash::Sha256).toHex().left(24));
}

}

SingleInstance::SingleInstance(const QString &dataDir, QObject *parent)
    : QObject(parent)
    , m_serverName(serverNameFor(dataDir))
    , m_lock(QDir(dataDir).filePath(QStringLiteral("instance.lock")))
{
    // Only a lock whose process has gone is stale, however long the client has been running.
    m_lock.setStaleLockTime(0);
    QDir().mkpath(dataDir);
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::handOverToRunning()
{
    // The running client may have just taken the lock and not listen yet, or be ending (it
    // stops listening when its event loop ends and lets the lock go at exit): keep trying the
    // lock and the socket for a while.
    const QDeadlineTimer deadline(HandOverWaitMs);
    while (true) {
        if (m_lock.tryLock(0))
            return false;
        if (m_lock.error() != QLockFile::LockFailedError) {
            // A folder we cannot write is no reason to refuse to start: the start-up reports it.
            qCWarning(lcInstance) << "cannot take the instance lock" << m_lock.fileName() << "error" << m_lock.error();
            return false;
        }
        if (askRunningToRaise())
            return true;
        if (deadline.hasExpired()) {
            qCWarning(lcInstance) << "another client holds" << m_lock.fileName() << "but did not answer";
            return true;
        }
        QThread::msleep(50);
    }
}

void SingleInstance::listen()
{
    // Without the lock (an unwritable folder) another client may own the name: leave it be.
    if (!m_lock.isLocked())
        return;
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket file left by a killed client would make listen() fail; the lock says it is ours.
    QLocalServer::removeServer(m_serverName);
    if (!m_server->listen(m_serverName)) {
        qCWarning(lcInstance) << "a second start cannot reach this client:" << m_server->errorString();
        return;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection())
            readRequest(socket);
    });
}

void SingleInstance::readRequest(QLocalSocket *socket)
{
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // A peer that never writes or never closes is dropped after a second.
    QTimer::singleShot(1000, socket, [socket] { socket->abort(); });
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        if (socket->bytesAvailable() < RaiseRequest.size())
            return;
        const QByteArray request = socket->read(RaiseRequest.size());
        if (request == RaiseRequest) {
            qCInfo(lcInstance) << "a second start asked to raise the window";
            Q_EMIT raiseRequested();
        } else {
            qCWarning(lcInstance) << "ignored an unknown request from a second start";
        }
        socket->disconnectFromServer();
    });
}

bool SingleInstance::askRunningToRaise()
{
    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    if (!socket.waitForConnected(ConnectWaitMs))
        return false;
    socket.write(RaiseRequest);
    const bool written = socket.waitForBytesWritten(ConnectWaitMs);
    socket.disconnectFromServer();
    return written;
}

void SingleInstance::stopListening()
{
    if (m_server)
        m_server->close();
}
