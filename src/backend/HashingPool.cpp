#include "backend/HashingPool.h"

#include <algorithm>
#include <exception>

struct HashingPool::Task
{
    const std::function<void()> &job;
    std::exception_ptr error;
    bool done = false;
    std::condition_variable finished;
};

HashingPool::HashingPool(int threads, int capacity)
    : m_capacity(capacity)
{
    for (int i = 0; i < threads; ++i)
        m_threads.emplace_back([this] { work(); });
}

HashingPool::~HashingPool()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wanted.notify_all();
    for (std::thread &thread : m_threads)
        thread.join();
}

int HashingPool::defaultThreads()
{
    return std::clamp(int(std::thread::hardware_concurrency()) / 2, 1, 4);
}

bool HashingPool::run(const std::function<void()> &job)
{
    Task task{job, nullptr};
    std::unique_lock lock(m_mutex);
    if (m_admitted >= m_capacity)
        return false;
    ++m_admitted;
    m_queue.push_back(&task);
    m_wanted.notify_one();
    task.finished.wait(lock, [&] { return task.done; });
    --m_admitted;
    if (task.error)
        std::rethrow_exception(task.error);
    return true;
}

void HashingPool::work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wanted.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_queue.empty())
            return;
        Task *task = m_queue.front();
        m_queue.pop_front();
        lock.unlock();
        try {
            task->job();
        } catch (...) {
            task->error = std::current_exception();
        }
        lock.lock();
        task->done = true;
        task->finished.notify_one();
    }
}
