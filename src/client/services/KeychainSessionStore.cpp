#include "services/KeychainSessionStore.h"

#include <QLoggingCategory>

#include <QCoro/QCoroSignal>
#include <qt6keychain/keychain.h>

#include <memory>

Q_LOGGING_CATEGORY(lcKeychain, "quillora.keychain")

namespace {

const QString SessionKey = QStringLiteral("session");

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
    auto job = newJob<QKeychain::ReadPasswordJob>(m_service);
    co_await run(*job);
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job->error() != QKeychain::NoError) {
        logFailure("read", *job);
        co_return std::nullopt;
    }
    co_return job->binaryData();
}

QCoro::Task<> KeychainSessionStore::save(QByteArray session)
{
    auto job = newJob<QKeychain::WritePasswordJob>(m_service);
    job->setBinaryData(session);
    co_await run(*job);
    if (job->error() != QKeychain::NoError)
        logFailure("keep", *job);
}

QCoro::Task<> KeychainSessionStore::clear()
{
    auto job = newJob<QKeychain::DeletePasswordJob>(m_service);
    co_await run(*job);
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        logFailure("remove", *job);
}
