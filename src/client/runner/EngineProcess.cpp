#include "runner/EngineProcess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcEngineProcess, "quillora.runner.engine")

namespace {

constexpr int StartTimeoutMs = 5000;
// The engine usually listens within a tenth of a second of its start. The wait blocks the
// caller (the UI thread), so it is bounded; a slower engine is found by the client's
// readiness probes instead.
constexpr int ListeningWaitMs = 1000;
// The engine keeps nothing that needs saving and ends within milliseconds of its standard
// input closing; the grace only bounds a stuck one.
constexpr int GracefulEndMs = 500;
constexpr int KillWaitMs = 2000;

}

EngineProcess &EngineProcess::instance()
{
    static EngineProcess process;
    return process;
}

bool EngineProcess::start(const QString &executable, const QByteArray &configurationLine)
{
    const std::lock_guard lock(m_mutex);
    stopLocked();
    auto *process = new QProcess(QCoreApplication::instance());
    // The engine's diagnostics join the client's; its standard output only says when it listens.
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->setReadChannel(QProcess::StandardOutput);
    process->start(executable, {});
    if (!process->waitForStarted(StartTimeoutMs)) {
        qCWarning(lcEngineProcess) << "the streaming engine could not be started:" << process->errorString();
        delete process;
        return false;
    }
    process->write(configurationLine);
    process->write("\n");
    process->waitForBytesWritten(StartTimeoutMs);
    m_process = process;
    qCInfo(lcEngineProcess) << "streaming engine started, process" << process->processId();
    if (!waitUntilListening(*process))
        qCInfo(lcEngineProcess) << "the streaming engine did not report listening within" << ListeningWaitMs << "ms";
    QObject::connect(process, &QProcess::readyReadStandardOutput, process, [process] { process->readAllStandardOutput(); });
    return true;
}

bool EngineProcess::waitUntilListening(QProcess &process)
{
    QElapsedTimer clock;
    clock.start();
    QByteArray said;
    while (!said.contains('\n')) {
        const qint64 left = ListeningWaitMs - clock.elapsed();
        if (left <= 0 || !process.waitForReadyRead(int(left)))
            return false;  // too slow, or it ended
        said += process.readAllStandardOutput();
    }
    return said.startsWith("listening on ");
}

void EngineProcess::stop()
{
    const std::lock_guard lock(m_mutex);
    stopLocked();
}

qint64 EngineProcess::processId()
{
    const std::lock_guard lock(m_mutex);
    return m_process ? m_process->processId() : 0;
}

void EngineProcess::stopLocked()
{
    if (!m_process)
        return;
    QProcess *process = m_process;
    m_process = nullptr;
    if (process->state() != QProcess::NotRunning) {
        process->closeWriteChannel();
        process->terminate();
        if (!process->waitForFinished(GracefulEndMs)) {
            qCWarning(lcEngineProcess) << "the streaming engine did not end in time; killing it";
            process->kill();
            process->waitForFinished(KillWaitMs);
        }
    }
    delete process;
}
