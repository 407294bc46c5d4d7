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

// Watches the UI thread's event loop: a 1 ms timer notes the longest gap between two of
// its ticks, which is the longest time the loop could not run anything else.
class LoopStallMeter : public QObject
{
public:
    LoopStallMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            m_longest = std::max(m_longest, m_sinceTick.restart());
        });
    }

    void start()
    {
        m_longest = 0;
        m_sinceTick.start();
        m_timer.start();
    }

    // The longest gap in milliseconds, the final one included.
    qint64 stop()
    {
        m_timer.stop();
        return std::max(m_longest, m_sinceTick.elapsed());
    }

private:
    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    qint64 m_longest = 0;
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
