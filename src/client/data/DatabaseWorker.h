#pragma once

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QThread>

#include <exception>
#include <functional>
#include <memory>
#include <type_traits>

// The database's own thread. Jobs run there one at a time in the order they were posted,
// so work on its single connection serialises exactly as on one connection; each job's
// result (or exception) comes back through a QFuture the UI thread can co_await.
class DatabaseWorker
{
public:
    DatabaseWorker();
    // Finishes the jobs already posted, then stops the thread.
    ~DatabaseWorker();
    DatabaseWorker(const DatabaseWorker &) = delete;
    DatabaseWorker &operator=(const DatabaseWorker &) = delete;

    template <typename Job>
    auto post(Job job) -> QFuture<std::invoke_result_t<Job &>>
    {
        using Result = std::invoke_result_t<Job &>;
        auto promise = std::make_shared<QPromise<Result>>();
        promise->start();
        QFuture<Result> future = promise->future();
        enqueue([promise, job = std::move(job)]() mutable {
            try {
                if constexpr (std::is_void_v<Result>)
                    job();
                else
                    promise->addResult(job());
            } catch (...) {
                promise->setException(std::current_exception());
            }
            promise->finish();
        });
        return future;
    }

private:
    void enqueue(std::function<void()> job);

    QThread m_thread;
    QObject *m_context = nullptr;
};
