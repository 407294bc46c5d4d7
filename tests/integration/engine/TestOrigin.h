#pragma once

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

namespace httplib {
class Server;
}

// A small plain-HTTP storage origin on loopback, laid out like the backend's storage
// endpoint: GET/HEAD /storage/<folder>/<path> with "Authorization: Bearer <key>", byte
// ranges honoured. It can cut responses short to play a flaky or vanishing origin.
class TestOrigin
{
public:
    TestOrigin(QString root, std::string accessKey);
    ~TestOrigin();

    int port() const { return m_port; }
    QString baseUrl() const;
    void stop();

    // The next `count` responses break off after `bytes` bytes of body.
    void dropNextResponses(int count, int64_t bytes);
    // Every response breaks off before file offset `offset` (-1: never).
    void failFromOffset(int64_t offset) { m_failFrom = offset; }
    int rangeRequests() const { return m_rangeRequests; }

private:
    QString m_root;
    std::string m_accessKey;
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
    std::atomic<int> m_dropsLeft = 0;
    std::atomic<int64_t> m_dropAfter = 0;
    std::atomic<int64_t> m_failFrom = -1;
    std::atomic<int> m_rangeRequests = 0;
};
