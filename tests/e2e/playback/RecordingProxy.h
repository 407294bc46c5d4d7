#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <thread>

namespace httplib {
class Server;
struct Request;
struct Response;
}

// Passes function calls on to the real backend unchanged and notes which functions were
// called, in order, so a test can see the calls a client made.
class RecordingProxy
{
public:
    explicit RecordingProxy(int backendPort);
    ~RecordingProxy();

    QString baseUrl() const;
    QStringList calls() const;
    void clear();

private:
    void forward(const httplib::Request &request, httplib::Response &response) const;

    int m_backendPort = 0;
    int m_port = 0;
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    QStringList m_calls;
};
