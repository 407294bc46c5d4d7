/*
 * Finds out who listens on a port and narrows that down to child processes running the engine
 * executable. Two text parsers, shared by all platforms, read the system's listener tables; the
 * platform half below them supplies the text and checks each process. Windows goes from port to
 * process id directly, while elsewhere the path runs from port to socket inode to the process
 * holding it. A failed lookup yields no engine, so isEngine answers false and end leaves the
 * process alone.
 */
#include "playback/ListeningProcess.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

// Trimming also removes the carriage return of Windows line ends, and runs of blanks count as one,
// so column numbers stay fixed whatever the padding.
QStringList fieldsOf(const QString &line)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return line.trimmed().split(blanks, Qt::SkipEmptyParts);
}

}

QList<qint64> ListeningProcess::listenersFromNetstat(const QString &netstatOutput, int port)
{
    // "Proto  Local Address  Foreign Address  State  PID", for example
    // "TCP    127.0.0.1:41234  0.0.0.0:0  LISTENING  5120".
    static constexpr qsizetype LocalAddress = 1, State = 3, Pid = 4;
    // The colon keeps port 80 from matching an address that ends in 8080.
    const QString portSuffix = u':' + QString::number(port);
    QList<qint64> ids;
    for (const QString &line : netstatOutput.split(u'\n')) {
        const QStringList fields = fieldsOf(line);
        // The exact field count also drops the heading, whose two-word column names split into
        // seven fields.
        if (fields.size() != Pid + 1 || fields[State] != u"LISTENING" || !fields[LocalAddress].endsWith(portSuffix))
            continue;
        bool read = false;
        const qint64 id = fields[Pid].toLongLong(&read);
        if (read && id > 0 && !ids.contains(id))
            ids.append(id);
    }
    return ids;
}

QList<quint64> ListeningProcess::listeningInodes(const QString &procNetTcp, int port)
{
    // "sl local_address rem_address st ... uid timeout inode": addresses are hex "ADDR:PORT",
    // state 0A is LISTEN.
    static constexpr qsizetype LocalAddress = 1, State = 3, Inode = 9;
    QList<quint64> inodes;
    for (const QString &line : procNetTcp.split(u'\n')) {
        const QStringList fields = fieldsOf(line);
        // In the data rows the queue sizes are joined by a colon, as are the timer fields, which
        // puts the inode at index 9 although the heading names more columns. The heading itself
        // fails the state test.
        if (fields.size() <= Inode || fields[State] != u"0A")
            continue;
        bool portRead = false;
        // The part after the last colon is the port in hex: "0100007F:A112" gives 41234.
        const int localPort = fields[LocalAddress].section(u':', -1).toInt(&portRead, 16);
        bool inodeRead = false;
        const quint64 inode = fields[Inode].toULongLong(&inodeRead);
        if (portRead && inodeRead && localPort == port)
            inodes.append(inode);
    }
    return inodes;
}

QCoro::Task<bool> ListeningProcess::isEngine(int port, QString engineExecutable)
{
    const Listeners found = co_await listeners(port, std::move(engineExecutable));
    // An empty port answers false, as does one shared with another program.
    co_return !found.engines.isEmpty() && found.onlyEngines;
}

#ifdef Q_OS_WIN

#include <QCoro/QCoroProcess>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <memory>
#include <vector>

#include <windows.h>
#include <tlhelp32.h>

namespace {

using Handle = std::unique_ptr<void, decltype(&CloseHandle)>;

constexpr DWORD KillWaitMs = 2000;

// netstat from the system folder, never a program of that name elsewhere on the search path.
QString netstatPath()
{
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    // When the buffer is too small the call returns the size it needs, so a length of MAX_PATH or
    // more means the folder was not written.
    if (length == 0 || length >= MAX_PATH)
        return {};
    return QDir(QString::fromWCharArray(folder, int(length))).filePath(QStringLiteral("netstat.exe"));
}

// Gives 0 when the process is not found or the snapshot fails, which never equals the id of this
// process.
DWORD parentOf(DWORD id)
{
    const Handle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0), &CloseHandle);
    if (snapshot.get() == INVALID_HANDLE_VALUE)
        return 0;
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless the structure's size is set beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
        if (entry.th32ProcessID == id)
            return entry.th32ParentProcessID;
    }
    return 0;
}

QString imageOf(HANDLE process)
{
    // Room for the longest path Windows allows. `length` goes in as the buffer's size and comes
    // back as the number of characters written.
    std::vector<wchar_t> path(32768);
    DWORD length = DWORD(path.size());
    if (!QueryFullProcessImageNameW(process, 0, path.data(), &length))
        return {};
    return QFileInfo(QString::fromWCharArray(path.data(), int(length))).canonicalFilePath();
}

// A handle to process `id` when it is a child of this process running `engine` (a canonical
// path); an empty one otherwise. Checked through the handle, so the id cannot meanwhile
// have passed to another process.
Handle openEngine(qint64 id, const QString &engine)
{
    // The rights cover reading the image path, ending the process and waiting for it; without the
    // last one the wait in end() would fail.
    Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE | SYNCHRONIZE, FALSE, DWORD(id)),
                   &CloseHandle);
    // A failed imageOf gives an empty path, so `engine` must not be empty here; both callers
    // return early in that case.
    if (!process || parentOf(DWORD(id)) != GetCurrentProcessId()
        || imageOf(process.get()).compare(engine, Qt::CaseInsensitive) != 0)
        return Handle(nullptr, &CloseHandle);
    return process;
}

QCoro::Task<QList<qint64>> listenerIds(int port)
{
    const QString netstat = netstatPath();
    if (netstat.isEmpty())
        co_return {};
    QProcess process;
    // Numeric output is needed because listenersFromNetstat compares the port as digits, not as a
    // service name.
    process.start(netstat, {QStringLiteral("-ano"), QStringLiteral("-p"), QStringLiteral("tcp")});
    if (!co_await qCoro(process).waitForFinished())
        co_return {};
    co_return ListeningProcess::listenersFromNetstat(QString::fromLocal8Bit(process.readAllStandardOutput()), port);
}

}

QCoro::Task<ListeningProcess::Listeners> ListeningProcess::listeners(int port, QString engineExecutable)
{
    Listeners found;
    const QString engine = QFileInfo(engineExecutable).canonicalFilePath();
    const QList<qint64> ids = co_await listenerIds(port);
    if (engine.isEmpty() || ids.isEmpty())
        co_return found;
    for (const qint64 id : ids) {
        if (openEngine(id, engine))
            found.engines.append(id);
    }
    // The ids are distinct, so equal sizes mean that each one passed: two listeners with one
    // engine among them compare 1 with 2 and give false.
    found.onlyEngines = found.engines.size() == ids.size();
    co_return found;
}

QCoro::Task<> ListeningProcess::end(int port, QString engineExecutable)
{
    const QString engine = QFileInfo(engineExecutable).canonicalFilePath();
    const QList<qint64> ids = co_await listenerIds(port);
    if (engine.isEmpty())
        co_return;
    for (const qint64 id : ids) {
        if (const Handle process = openEngine(id, engine)) {
            TerminateProcess(process.get(), 1);
            // TerminateProcess returns before the process is gone. This blocks the thread until it
            // is, for at most 2000 ms per process.
            WaitForSingleObject(process.get(), KillWaitMs);
        }
    }
}

#else

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <csignal>
#include <unistd.h>

namespace {

// A file that cannot be opened reads as empty text, which the parsers take as no listeners.
QString readProcFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
}

QString linkTarget(const QString &path)
{
    char buffer[4096];
    // readlink adds no terminating null, so the text is cut by the returned length; a failure
    // gives -1 and an empty string.
    const ssize_t length = ::readlink(QFile::encodeName(path).constData(), buffer, sizeof buffer);
    return length > 0 ? QFile::decodeName(QByteArray(buffer, int(length))) : QString();
}

// The parent id from /proc/<pid>/stat: the field after the state, which follows the
// command name in parentheses (a name that may itself hold blanks and parentheses).
qint64 parentOf(const QString &pid)
{
    // For "5120 (my (x) app) S 4000 1" the text after the last parenthesis splits into "S", "4000"
    // and "1", so the parent is 4000. A process that has ended gives -1, which matches no parent.
    const QString stat = readProcFile(QStringLiteral("/proc/") + pid + QStringLiteral("/stat"));
    const QStringList after = stat.mid(stat.lastIndexOf(u')') + 1).split(u' ', Qt::SkipEmptyParts);
    return after.size() > 1 ? after[1].toLongLong() : -1;
}

// Which of `inodes` the process holds a descriptor of.
QSet<quint64> heldOf(const QString &pid, const QSet<quint64> &inodes)
{
    QSet<quint64> held;
    const QString fdFolder = QStringLiteral("/proc/") + pid + QStringLiteral("/fd");
    // Links to sockets lead to no file in the folder tree, and Qt lists such links only with
    // QDir::System.
    for (const QString &fd : QDir(fdFolder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = linkTarget(fdFolder + u'/' + fd);
        if (!target.startsWith(QStringLiteral("socket:[")))
            continue;
        // The prefix is 8 characters long and the closing bracket is cut off: "socket:[12345]"
        // gives 12345.
        const quint64 inode = target.mid(8).chopped(1).toULongLong();
        if (inodes.contains(inode))
            held.insert(inode);
    }
    return held;
}

// The processes that may be this process's children. Each thread's "children" file lists
// the ones it started: a few reads instead of one per process on the machine, twice on
// every episode start. A kernel without those files gets every process looked at.
QStringList childCandidates()
{
    const QString tasks = QStringLiteral("/proc/self/task/");
    QStringList children;
    bool listed = false;
    for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks + task + QStringLiteral("/children"));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // Set even when the file is empty, so a process without children gets an empty list and
        // not the scan of the whole of /proc.
        listed = true;
        children += QString::fromLatin1(file.readAll()).split(u' ', Qt::SkipEmptyParts);
    }
    return listed ? children : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
}

}

QCoro::Task<ListeningProcess::Listeners> ListeningProcess::listeners(int port, QString engineExecutable)
{
    Listeners found;
    const QList<quint64> listed = listeningInodes(readProcFile(QStringLiteral("/proc/net/tcp")), port)
                                  + listeningInodes(readProcFile(QStringLiteral("/proc/net/tcp6")), port);
    // IPv4 and IPv6 sockets are judged together, so another program on either one counts against
    // the engine.
    const QSet<quint64> inodes(listed.begin(), listed.end());
    const QString engine = QFileInfo(engineExecutable).canonicalFilePath();
    if (inodes.isEmpty() || engine.isEmpty())
        co_return found;
    const qint64 self = QCoreApplication::applicationPid();
    QSet<quint64> heldByEngines;
    for (const QString &pid : childCandidates()) {
        bool numeric = false;
        const qint64 id = pid.toLongLong(&numeric);
        // The fallback list also holds folders such as "self" and unrelated processes, so the
        // number, parent and executable are checked before the costlier walk through the
        // descriptors.
        if (!numeric || parentOf(pid) != self || linkTarget(QStringLiteral("/proc/") + pid + QStringLiteral("/exe")) != engine)
            continue;
        const QSet<quint64> held = heldOf(pid, inodes);
        if (!held.isEmpty()) {
            found.engines.append(id);
            heldByEngines.unite(held);
        }
    }
    // Compared by socket and not by process: if the port has two listening sockets and engines
    // hold one, 1 differs from 2 and the answer is false, even though the other holder was never
    // identified.
    found.onlyEngines = heldByEngines.size() == inodes.size();
    co_return found;
}

QCoro::Task<> ListeningProcess::end(int port, QString engineExecutable)
{
    // onlyEngines is not consulted: an engine is ended even when another program shares the port,
    // and that program is left alone.
    const Listeners found = co_await listeners(port, std::move(engineExecutable));
    for (const qint64 id : found.engines)
        ::kill(pid_t(id), SIGKILL);
}

#endif
