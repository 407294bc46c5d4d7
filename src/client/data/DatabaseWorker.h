#pragma once

#include "data/DatabaseError.h"

#include <QCoro/QCoroTask>
#include <QThread>

#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

class CallReceiver;

// The database's own thread. Jobs run there one at a time in the order they were posted,
// so work on its single connection serialises exactly as on one connection; the coroutine
// that posted a job resumes on the thread that created the worker with the job's result (or
// its exception).
class DatabaseWorker
{
public:
    DatabaseWorker();
    // Finishes the jobs already posted and resumes their callers with the answers, then
    // stops the thread. A caller resumed here that posts again gets an error at once. The
    // owner keeps the worker as its last member, so the callers it resumes still find the
    // owner's other members alive.
    ~DatabaseWorker();
    // Runs the caller's event loop until every caller of a posted job has been resumed with
    // its answer, for at most `limit`; true when none is left waiting. For the end of the
    // process: after the application object no answer is delivered any more, and a caller
    // never resumed keeps its coroutine suspended for ever.
    bool finishPending(std::chrono::milliseconds limit);

    DatabaseWorker(const DatabaseWorker &) = delete;
    DatabaseWorker &operator=(const DatabaseWorker &) = delete;

    template <typename Job>
    auto post(Job job) -> QCoro::Task<std::invoke_result_t<Job &>>
    {
        using Result = std::invoke_result_t<Job &>;
        if (m_closing)
            throw DatabaseError("the database is closed");
        // Written on the database thread, read here once the answer is back.
        std::conditional_t<std::is_void_v<Result>, bool, std::optional<Result>> value{};
        std::exception_ptr error;
        std::function<void()> run = [&job, &value, &error] {
            try {
                if constexpr (std::is_void_v<Result>)
                    job();
                else
                    value.emplace(job());
            } catch (...) {
                error = std::current_exception();
            }
        };
        Handover handover{*this, std::move(run)};
        co_await handover;
        if (error)
            std::rethrow_exception(error);
        if constexpr (!std::is_void_v<Result>)
            co_return std::move(*value);
    }

private:
    // Suspends the posting coroutine until its job has run on the database thread.
    struct Handover
    {
        DatabaseWorker &worker;
        std::function<void()> job;

        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiting) { worker.enqueue(std::move(job), waiting); }
        void await_resume() const noexcept {}
    };

    void enqueue(std::function<void()> job, std::coroutine_handle<> waiting);

    QThread m_thread;
    CallReceiver *m_jobs;  // lives on m_thread, deleted there when it ends
    std::unique_ptr<CallReceiver> m_answers;  // lives on the creating thread
    bool m_closing = false;
    // Jobs posted whose callers have not been resumed yet; touched on the creating thread only.
    int m_waiting = 0;
};
