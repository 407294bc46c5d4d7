#include "playback/ListeningProcess.h"

#include <QRegularExpression>
#include <QStringList>

QString ListeningProcess::idFromNetstat(const QString &netstatOutput, int port)
{
    const QString portText = u':' + QString::number(port);
    for (const QString &line : netstatOutput.split(u'\n')) {
        if (line.contains(portText) && line.contains(u"LISTENING")) {
            const QStringList fields = line.trimmed().split(QRegularExpression(QStringLiteral("\\s+")));
            return fields.last();
        }
    }
    return {};
}

QList<quint64> ListeningProcess::listeningInodes(const QString &procNetTcp, int port)
{
    // "sl local_address rem_address st ... uid timeout inode": addresses are hex "ADDR:PORT",
    // state 0A is LISTEN.
    static constexpr qsizetype LocalAddress = 1, State = 3, Inode = 9;
    QList<quint64> inodes;
    for (const QString &line : procNetTcp.split(u'\n')) {
        const QStringList fields = line.trimmed().split(QRegularExpression(QStringLiteral("\\s+")));
        if (fields.size() <= Inode || fields[State] != u"0A")
            continue;
        bool portRead = false;
        const int localPort = fields[LocalAddress].section(u':', -1).toInt(&portRead, 16);
        bool inodeRead = false;
        const quint64 inode = fields[Inode].toULongLong(&inodeRead);
        if (portRead && inodeRead && localPort == port)
            inodes.append(inode);
    }
    return inodes;
}

#ifdef Q_OS_WIN

#include <QCoro/QCoroProcess>
#include <QProcess>

QCoro::Task<> ListeningProcess::end(int port, QString)
{
    QProcess netstat;
    netstat.start(QStringLiteral("netstat"), {QStringLiteral("-ano"), QStringLiteral("-p"), QStringLiteral("tcp")});
    if (!co_await qCoro(netstat).waitForFinished())
        co_return;
    const QString id = idFromNetstat(QString::fromLocal8Bit(netstat.readAllStandardOutput()), port);
    if (id.isEmpty())
        co_return;
    QProcess taskkill;
    taskkill.start(QStringLiteral("taskkill"), {QStringLiteral("/F"), QStringLiteral("/PID"), id});
    co_await qCoro(taskkill).waitForFinished();
}

#else

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <unistd.h>

namespace {

QString readProcFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
}

QString linkTarget(const QString &path)
{
    char buffer[4096];
    const ssize_t length = ::readlink(QFile::encodeName(path).constData(), buffer, sizeof buffer);
    return length > 0 ? QFile::decodeName(QByteArray(buffer, int(length))) : QString();
}

// The parent id from /proc/<pid>/stat: the field after the state, which follows the
// command name in parentheses (a name that may itself hold blanks and parentheses).
qint64 parentOf(const QString &pid)
{
    const QString stat = readProcFile(QStringLiteral("/proc/") + pid + QStringLiteral("/stat"));
    const QStringList after = stat.mid(stat.lastIndexOf(u')') + 1).split(u' ', Qt::SkipEmptyParts);
    return after.size() > 1 ? after[1].toLongLong() : -1;
}

bool holdsAnyOf(const QString &pid, const QList<quint64> &inodes)
{
    const QString fdFolder = QStringLiteral("/proc/") + pid + QStringLiteral("/fd");
    for (const QString &fd : QDir(fdFolder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = linkTarget(fdFolder + u'/' + fd);
        for (const quint64 inode : inodes) {
            if (target == QStringLiteral("socket:[") + QString::number(inode) + u']')
                return true;
        }
    }
    return false;
}

}

QCoro::Task<> ListeningProcess::end(int port, QString engineExecutable)
{
    const QList<quint64> inodes = listeningInodes(readProcFile(QStringLiteral("/proc/net/tcp")), port)
                                  + listeningInodes(readProcFile(QStringLiteral("/proc/net/tcp6")), port);
    const QString engine = QFileInfo(engineExecutable).canonicalFilePath();
    if (inodes.isEmpty() || engine.isEmpty())
        co_return;
    const qint64 self = QCoreApplication::applicationPid();
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const int id = pid.toInt(&numeric);
        if (!numeric || parentOf(pid) != self || linkTarget(QStringLiteral("/proc/") + pid + QStringLiteral("/exe")) != engine)
            continue;
        if (holdsAnyOf(pid, inodes))
            ::kill(id, SIGKILL);
    }
}

#endif
