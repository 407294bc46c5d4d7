#include "data/DatabaseWorker.h"

#include "data/CallReceiver.h"

#include "common/EventLoopWait.h"

#include <QCoreApplication>

#include <openssl/crypto.h>

#include <future>
#include <memory>

DatabaseWorker::DatabaseWorker()
    : m_jobs(new CallReceiver)
    , m_answers(std::make_unique<CallReceiver>())
{
    m_thread.setObjectName(QStringLiteral("DatabaseWorker"));
    m_jobs->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_jobs, &QObject::deleteLater);
    // Jobs draw random bytes (ingestion may make the key that protects the stored labels), and
    // OpenSSL keeps a random generator per thread. It frees it in the thread's exit handlers,
    // which run after wait() has returned: at the process's end they raced with OpenSSL's own
    // clean-up and lost. Freed here, on the thread (finished is emitted there), before wait()
    // returns.
    QObject::connect(&m_thread, &QThread::finished, [] { OPENSSL_thread_stop(); });
    m_thread.start();
}

DatabaseWorker::~DatabaseWorker()
{
    m_closing = true;
    // The last job runs after every job posted before it. Should the queue drop it instead
    // (the application object gone, at exit), the promise breaks and the wait ends too.
    auto drained = std::make_shared<std::promise<void>>();
    std::future<void> done = drained->get_future();
    m_jobs->post([drained] { drained->set_value(); });
    drained.reset();
    done.wait();
    m_thread.quit();
    m_thread.wait();
    // Every answer is queued now. Dropped with the receiver, each would leave its caller's
    // coroutine suspended for ever (its frame leaks, its clean-up never runs); delivered
    // later, it would resume a caller whose owner is gone.
    QCoreApplication::sendPostedEvents(m_answers.get());
}

bool DatabaseWorker::finishPending(std::chrono::milliseconds limit)
{
    return runEventsUntil([this] { return m_waiting == 0; }, limit);
}

void DatabaseWorker::enqueue(std::function<void()> job, std::coroutine_handle<> waiting)
{
    ++m_waiting;
    m_jobs->post([this, answers = m_answers.get(), job = std::move(job), waiting] {
        job();
        answers->post([this, waiting] {
            --m_waiting;
            waiting.resume();
        });
    });
}
