/*
 * Stands between a client and the backend as a small HTTP server on the loopback address, run by
 * its own thread. A POST to a one-part path is noted, held if asked, then forwarded; a GET is only
 * forwarded. Handlers run on the server's threads while the test reads or changes the list and the
 * hold, so one mutex guards both.
 */
#include "RecordingProxy.h"

#include <httplib.h>

#include <QByteArray>

#include <chrono>

RecordingProxy::RecordingProxy(int backendPort)
    : m_backendPort(backendPort)
    , m_server(std::make_unique<httplib::Server>())
{
    // Function calls are recorded; GETs (claims, profile) pass through unrecorded.
    m_server->Post(R"(/(\w+))", [this](const httplib::Request &request, httplib::Response &response) {
        const QString function = QString::fromStdString(request.matches[1]);
        std::chrono::milliseconds hold{0};
        {
            // The lock covers only the noting and the copying of the delay; sleeping under it
            // would block calls() and holdCalls(). Being noted before the wait, a held call is
            // already visible to the test.
            const std::lock_guard lock(m_mutex);
            m_calls.append(function);
            if (function == m_heldFunction)
                hold = m_holdDelay;
        }
        std::this_thread::sleep_for(hold);
        forward(request, response);
    });
    m_server->Get(R"(/.*)", [this](const httplib::Request &request, httplib::Response &response) {
        forward(request, response);
    });
    m_port = m_server->bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // The port is known once bound, but the constructor returns only when the server is running,
    // so a client's first request and the destructor's stop() both find it so.
    while (!m_server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

namespace {

// Headers that describe one hop, not the message: the client library writes its own; the
// rest, and the bodies' content types, pass as they are.
bool isHopHeader(const std::string &name)
{
    // Content-Type is listed because forward() passes it separately; copied here as well, it would
    // be sent twice.
    static const char *const hop[] = {"Host", "Content-Length", "Content-Type", "Connection", "Keep-Alive",
                                      "Transfer-Encoding", "TE", "Upgrade", "Proxy-Connection"};
    for (const char *header : hop) {
        if (qstricmp(name.c_str(), header) == 0)
            return true;
    }
    return false;
}

}

void RecordingProxy::forward(const httplib::Request &request, httplib::Response &response) const
{
    httplib::Headers headers;
    for (const auto &[name, value] : request.headers) {
        if (!isHopHeader(name))
            headers.emplace(name, value);
    }
    httplib::Client backend("127.0.0.1", m_backendPort);
    backend.set_read_timeout(30);
    // The target, unlike the path, includes the query string, which calls such as
    // getMovieData?docId=... need.
    const auto answer = request.method == "POST"
        ? backend.Post(request.target, headers, request.body, request.get_header_value("Content-Type"))
        : backend.Get(request.target, headers);
    // No answer at all becomes a 502, while an error status from the backend, such as 404, is
    // passed on as it is.
    if (!answer) {
        response.status = 502;
        return;
    }
    response.status = answer->status;
    for (const auto &[name, value] : answer->headers) {
        if (!isHopHeader(name))
            response.headers.emplace(name, value);
    }
    response.body = answer->body;
    if (answer->has_header("Content-Type"))
        response.set_header("Content-Type", answer->get_header_value("Content-Type"));
}

RecordingProxy::~RecordingProxy()
{
    // Stopping makes the listening call return; without that the join would wait forever.
    m_server->stop();
    m_thread.join();
}

QString RecordingProxy::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

QStringList RecordingProxy::calls() const
{
    const std::lock_guard lock(m_mutex);
    return m_calls;
}

void RecordingProxy::holdCalls(const QString &function, std::chrono::milliseconds delay)
{
    // Name and delay change together under the lock. One function is held at a time, and a call
    // already waiting keeps the delay it copied.
    const std::lock_guard lock(m_mutex);
    m_heldFunction = function;
    m_holdDelay = delay;
}

void RecordingProxy::clear()
{
    const std::lock_guard lock(m_mutex);
    m_calls.clear();
}
