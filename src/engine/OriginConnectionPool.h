#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace httplib {
class Client;
}

// Connections to one origin, kept alive between reads and limited in number, so that many
// player requests at once queue here instead of flooding the origin.
class OriginConnectionPool
{
public:
    // One connection, held until the lease ends. Only a lease that calls keep() returns its
    // connection for reuse; a failed one is closed.
    class Lease
    {
    public:
        Lease(OriginConnectionPool &pool, std::unique_ptr<httplib::Client> client, bool reused);
        Lease(Lease &&other) noexcept;
        Lease &operator=(Lease &&) = delete;
        ~Lease();

        httplib::Client &client() { return *m_client; }
        // True when the connection served an earlier request (the origin may have closed it).
        bool isReused() const { return m_reused; }
        void keep() { m_keep = true; }

    private:
        OriginConnectionPool *m_pool;
        std::unique_ptr<httplib::Client> m_client;
        bool m_reused;
        bool m_keep = false;
    };

    OriginConnectionPool(std::string origin, int limit);
    ~OriginConnectionPool();

    // Waits while `limit` connections are in use.
    Lease acquire();

private:
    void release(std::unique_ptr<httplib::Client> client, bool keep);

    const std::string m_origin; // scheme://host:port
    const int m_limit;
    std::mutex m_mutex;
    std::condition_variable m_released;
    int m_inUse = 0;
    std::vector<std::unique_ptr<httplib::Client>> m_idle;
};
