/*
 * Serves the files below a root folder over plain HTTP on a free loopback port, from a thread that
 * runs from the constructor until stop(). Tests steer it through atomics that the request handler
 * reads while the server runs. To play a failure, the content provider returns false and so ends
 * the body early.
 */
#include "TestOrigin.h"

#include <httplib.h>

#include <QFile>

TestOrigin::TestOrigin(QString root, std::string accessKey)
    : m_root(std::move(root)), m_accessKey(std::move(accessKey)), m_server(std::make_unique<httplib::Server>())
{
    m_server->Get(R"(/storage/(.*))", [this](const httplib::Request &request, httplib::Response &response) {
        if (request.get_header_value("Authorization") != "Bearer " + m_accessKey) {
            response.status = 401;
            return;
        }
        QFile file(m_root + u'/' + QString::fromStdString(request.matches[1].str()));
        if (!file.open(QIODevice::ReadOnly)) {
            response.status = 404;
            return;
        }
        if (!request.ranges.empty())
            ++m_rangeRequests;
        auto content = std::make_shared<QByteArray>(file.readAll());
        auto sent = std::make_shared<int64_t>(0);
        // Only range requests are cut or use up a drop; the && leaves the counter alone for the
        // others.
        const bool drop = !request.ranges.empty() && m_dropsLeft.fetch_sub(1) > 0;
        response.set_content_provider(
            size_t(content->size()), "video/x-matroska",
            [this, content, sent, drop](size_t offset, size_t length, httplib::DataSink &sink) {
                // The drop limit counts this response's own bytes, while offset is a place in the
                // file. With m_failFrom at 100000, a longer file read from 0 goes out as 65536 and
                // 34464 bytes, then a count of 0 ends it.
                int64_t count = int64_t(std::min<size_t>(length, 64 * 1024));
                if (drop)
                    count = std::min(count, m_dropAfter - *sent);
                if (m_failFrom >= 0)
                    count = std::min(count, m_failFrom - int64_t(offset));
                if (count <= 0)
                    return false; // the connection breaks off here
                *sent += count;
                return sink.write(content->constData() + offset, size_t(count));
            });
    });
    m_port = m_server->bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
}

TestOrigin::~TestOrigin()
{
    stop();
}

QString TestOrigin::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/storage").arg(m_port);
}

void TestOrigin::stop()
{
    m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
}

void TestOrigin::dropNextResponses(int count, int64_t bytes)
{
    // The limit is stored before the count, so a response that sees the new count also sees its
    // limit.
    m_dropAfter = bytes;
    m_dropsLeft = count;
}
