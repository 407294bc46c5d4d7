#include "services/KeychainSessionStore.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QThread>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroThread>
#include <qt6keychain/keychain.h>

#include <memory>

Q_LOGGING_CATEGORY(lcKeychain, "quillora.keychain")

namespace {

const QString SessionKey = QStringLiteral("session");

QThread *s_keychainThread = nullptr;

void stopKeychainThread()
{
    s_keychainThread->quit();
    s_keychainThread->wait();
    delete s_keychainThread;
    s_keychainThread = nullptr;
}

// Every keychain call of the process runs on this one thread. The Secret Service answers in
// several D-Bus round trips; on the UI thread each of them waited behind the window's QML
// load and first frame, which delayed the restored session at start-up by half a second.
// One thread, because the keychain library queues its jobs through an object that lives in
// the thread of the first job.
QThread &keychainThread()
{
    if (!s_keychainThread) {
        s_keychainThread = new QThread;
        s_keychainThread->setObjectName(QStringLiteral("Keychain"));
        s_keychainThread->start();
        qAddPostRoutine(stopKeychainThread);
    }
    return *s_keychainThread;
}

template <typename Job>
std::unique_ptr<Job> newJob(const QString &service)
{
    auto job = std::make_unique<Job>(service);
    job->setAutoDelete(false);
    job->setKey(SessionKey);
    return job;
}

QCoro::Task<> run(QKeychain::Job &job)
{
    job.start();
    co_await qCoro(&job, &QKeychain::Job::finished);
}

// The job's text names the backend's problem, never the secret.
void logFailure(const char *action, const QKeychain::Job &job)
{
    qCWarning(lcKeychain).noquote() << "no keychain available to" << action
                                    << "the session (" + job.errorString() + "); it will not outlive this run";
}

}

KeychainSessionStore::KeychainSessionStore(QString service)
    : m_service(std::move(service))
{
}

QCoro::Task<std::optional<QByteArray>> KeychainSessionStore::load()
{
    QThread *caller = QThread::currentThread();
    co_await QCoro::moveToThread(&keychainThread());
    std::optional<QByteArray> session;
    {
        auto job = newJob<QKeychain::ReadPasswordJob>(m_service);
        co_await run(*job);
        if (job->error() == QKeychain::NoError)
            session = job->binaryData();
        else if (job->error() != QKeychain::EntryNotFound)
            logFailure("read", *job);
    }
    co_await QCoro::moveToThread(caller);
    co_return session;
}

QCoro::Task<> KeychainSessionStore::save(QByteArray session)
{
    QThread *caller = QThread::currentThread();
    co_await QCoro::moveToThread(&keychainThread());
    {
        auto job = newJob<QKeychain::WritePasswordJob>(m_service);
        job->setBinaryData(session);
        co_await run(*job);
        if (job->error() != QKeychain::NoError)
            logFailure("keep", *job);
    }
    co_await QCoro::moveToThread(caller);
}

QCoro::Task<> KeychainSessionStore::clear()
{
    QThread *caller = QThread::currentThread();
    co_await QCoro::moveToThread(&keychainThread());
    {
        auto job = newJob<QKeychain::DeletePasswordJob>(m_service);
        co_await run(*job);
        if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
            logFailure("remove", *job);
    }
    co_await QCoro::moveToThread(caller);
}
