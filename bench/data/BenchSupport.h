#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <optional>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <time.h>
#endif

// VmRSS of this process in KiB, 0 where /proc is not there.
inline qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

// CPU time this thread has used, in nanoseconds.
inline qint64 threadCpuNs()
{
#ifdef Q_OS_WIN
    FILETIME created, exited, kernel, user;
    GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
    const auto ticks = [](const FILETIME &time) { return (qint64(time.dwHighDateTime) << 32) | time.dwLowDateTime; };
    return (ticks(kernel) + ticks(user)) * 100;
#else
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
#endif
}

// Watches the UI thread's event loop: a 1 ms timer notes the longest gap between two of
// its ticks, which is the longest time the loop could not run anything else, and the most
// CPU time the thread itself used within one gap. The gap also counts waiting (for the
// render thread, for a CPU other processes hold); the CPU time is the thread's own work.
class LoopStallMeter : public QObject
{
public:
    LoopStallMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
    }

    void start()
    {
        m_longest = 0;
        m_longestBusyNs = 0;
        m_busyOverFrameEnds.clear();
        m_sinceTick.start();
        m_cpuAtTick = threadCpuNs();
        m_timer.start();
    }

    // The longest gap in milliseconds, the final one included.
    qint64 stop()
    {
        m_timer.stop();
        tick();
        return m_longest;
    }

    // The most CPU time in milliseconds the thread used within one gap, up to stop().
    double longestBusyMs() const { return m_longestBusyNs / 1e6; }
    // How many gaps took the thread more than a frame (16 ms) of CPU, and the wall-clock
    // end (QElapsedTimer::msecsSinceReference) of each, since start().
    QList<qint64> busyOverFrameEndsMs() const { return m_busyOverFrameEnds; }

private:
    void tick()
    {
        m_longest = std::max(m_longest, m_sinceTick.restart());
        const qint64 cpu = threadCpuNs();
        m_longestBusyNs = std::max(m_longestBusyNs, cpu - m_cpuAtTick);
        if (cpu - m_cpuAtTick > 16000000)
            m_busyOverFrameEnds << m_sinceTick.msecsSinceReference();
        m_cpuAtTick = cpu;
    }

    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    qint64 m_longest = 0;
    qint64 m_cpuAtTick = 0;
    qint64 m_longestBusyNs = 0;
    QList<qint64> m_busyOverFrameEnds;
};

// Every value given after `name` on the command line.
inline QStringList optionValues(const QStringList &arguments, const QString &name)
{
    QStringList values;
    for (qsizetype i = 0; i + 1 < arguments.size(); ++i) {
        if (arguments.at(i) == name)
            values << arguments.at(i + 1);
    }
    return values;
}

// The number given with --runs (at least 1), else `fallback`.
inline int runsOption(const QStringList &arguments, int fallback)
{
    const QStringList values = optionValues(arguments, QStringLiteral("--runs"));
    return std::max(1, values.isEmpty() ? fallback : values.first().toInt());
}

template <typename T>
T median(QList<T> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples.at(samples.size() / 2);
}

// The whole file named by --records, or none after printing `usage` when the option is
// missing, or saying on stderr that the file cannot be read.
inline std::optional<QByteArray> recordsFile(const QStringList &arguments, const char *usage)
{
    const QStringList files = optionValues(arguments, QStringLiteral("--records"));
    if (files.isEmpty()) {
        std::fprintf(stderr, "usage: %s\n", usage);
        return std::nullopt;
    }
    QFile file(files.first());
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(files.first()));
        return std::nullopt;
    }
    return file.readAll();
}
