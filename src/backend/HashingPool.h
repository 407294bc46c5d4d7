#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// The threads that run password hashing (Argon2id: about 64 MiB and 0.1 s of one core per
// hash). A few threads bound the memory and CPU that sign-ins and registrations can take,
// and a bounded queue bounds how many request threads can wait for them, so a burst of
// sign-ins neither exhausts memory nor holds every request thread.
class HashingPool
{
public:
    HashingPool(int threads, int capacity);
    ~HashingPool();
    HashingPool(const HashingPool &) = delete;
    HashingPool &operator=(const HashingPool &) = delete;

    // Runs `job` on a pool thread and waits for it; whatever it throws is rethrown here.
    // False, without running it, when `capacity` jobs are already queued or running.
    bool run(const std::function<void()> &job);

    // Threads for this machine: half its cores, at least one and at most four.
    static int defaultThreads();

private:
    struct Task;
    void work();

    const int m_capacity;
    std::mutex m_mutex;
    std::condition_variable m_wanted;
    std::deque<Task *> m_queue;
    int m_admitted = 0;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};
