/*
 * Lends HTTP clients for one origin, up to a fixed number at a time. acquire() counts a client as
 * in use and wraps it in a lease, whose destructor hands it back through release(). The pool must
 * therefore outlive its leases.
 */
#include "engine/OriginConnectionPool.h"

#include <httplib.h>

#include <utility>

OriginConnectionPool::Lease::Lease(OriginConnectionPool &pool, std::unique_ptr<httplib::Client> client, bool reused)
    : m_pool(&pool), m_client(std::move(client)), m_reused(reused)
{
}

// Clearing the other lease's m_pool makes its destructor do nothing; otherwise one client would
// lower m_inUse twice.
OriginConnectionPool::Lease::Lease(Lease &&other) noexcept
    : m_pool(std::exchange(other.m_pool, nullptr)),
      m_client(std::move(other.m_client)),
      m_reused(other.m_reused),
      m_keep(other.m_keep)
{
}

OriginConnectionPool::Lease::~Lease()
{
    if (m_pool)
        m_pool->release(std::move(m_client), m_keep);
}

OriginConnectionPool::OriginConnectionPool(std::string origin, int limit)
    : m_origin(std::move(origin)), m_limit(limit)
{
}

OriginConnectionPool::~OriginConnectionPool() = default;

OriginConnectionPool::Lease OriginConnectionPool::acquire()
{
    std::unique_lock lock(m_mutex);
    m_released.wait(lock, [this] { return m_inUse < m_limit; });
    ++m_inUse;
    if (!m_idle.empty()) {
        std::unique_ptr<httplib::Client> client = std::move(m_idle.back());
        m_idle.pop_back();
        return Lease(*this, std::move(client), true);
    }
    // The slot is already counted, so the client can be built without holding up other threads.
    lock.unlock();
    auto client = std::make_unique<httplib::Client>(m_origin);
    client->set_keep_alive(true);
    client->set_connection_timeout(5);
    client->set_read_timeout(15);
    client->set_write_timeout(5);
    return Lease(*this, std::move(client), false);
}

void OriginConnectionPool::release(std::unique_ptr<httplib::Client> client, bool keep)
{
    {
        std::lock_guard lock(m_mutex);
        --m_inUse;
        // A client not kept is destroyed with the parameter, after the lock is gone.
        if (keep)
            m_idle.push_back(std::move(client));
    }
    m_released.notify_one();
}
