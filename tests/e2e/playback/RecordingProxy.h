#pragma once

#include <QString>
#include <QStringList>

#include <chrono>

#include <memory>
#include <mutex>
#include <thread>

namespace httplib {
class Server;
struct Request;
struct Response;
}

// Passes function calls on to the real backend unchanged (headers, body and content types
// both ways) and notes which functions were called, in order, so a test can see the calls
// a client made.
class RecordingProxy
{
public:
    explicit RecordingProxy(int backendPort);
    ~RecordingProxy();

    QString baseUrl() const;
    QStringList calls() const;
    void clear();
    // From now on, calls of `function` wait `delay` before they are passed on; a zero delay
    // ends that. Lets a test act while a client waits for the answer.
    void holdCalls(const QString &function, std::chrono::milliseconds delay);

private:
    void forward(const httplib::Request &request, httplib::Response &response) const;

    int m_backendPort = 0;
    int m_port = 0;
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    QStringList m_calls;
    QString m_heldFunction;
    std::chrono::milliseconds m_holdDelay{0};
};
