/*
 * Runs a small server thread that takes one connection at a time: it reads the request head,
 * records it, writes the reply and closes. The constructor binds and listens before it returns, so
 * a client may connect at once and wait in the backlog until the thread accepts it. After that the
 * two threads share the atomic stop flag and the request text, which a mutex guards.
 */
#pragma once

#include <QByteArray>
#include <QMutex>
#include <QMutexLocker>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

// A loopback HTTP server on its own thread that answers every request with the same
// scripted reply, for clients that block the test's thread while they read: `reply` is
// written as it is, then the connection is reset (not closed) when `reset` is set.
class ScriptedHttpServer
{
public:
    ScriptedHttpServer(QByteArray reply, bool reset)
        : m_reply(std::move(reply))
        , m_reset(reset)
        , m_fd(::socket(AF_INET, SOCK_STREAM, 0))
    {
        // The port stays zero here, so the kernel picks a free one; getsockname then reads back
        // which.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_fd, reinterpret_cast<sockaddr *>(&address), length) == 0 && ::listen(m_fd, 8) == 0
            && ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
            m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~ScriptedHttpServer()
    {
        // An idle thread sees the flag within its 50 ms poll; a client that has gone silent can
        // hold the join for up to 2 s.
        m_stop = true;
        m_thread.join();
        ::close(m_fd);
    }
    ScriptedHttpServer(const ScriptedHttpServer &) = delete;
    ScriptedHttpServer &operator=(const ScriptedHttpServer &) = delete;

    QString url(const QString &path = "/stream/clip.mkv") const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
    }
    // Every request head received so far.
    QByteArray requests() const
    {
        QMutexLocker lock(&m_mutex);
        return m_requests;
    }

private:
    void serve()
    {
        while (!m_stop) {
            pollfd listening{m_fd, POLLIN, 0};
            if (::poll(&listening, 1, 50) <= 0)
                continue;
            const int client = ::accept(m_fd, nullptr, nullptr);
            if (client < 0)
                continue;
            QByteArray head;
            char buffer[4096];
            // A head may arrive in pieces, so the whole text so far is searched and a terminator
            // split over two reads is still found. After silence, an error or a hang-up the loop
            // ends and the reply is sent all the same.
            while (!head.contains("\r\n\r\n")) {
                pollfd readable{client, POLLIN, 0};
                if (::poll(&readable, 1, 2000) <= 0)
                    break;
                const ssize_t got = ::read(client, buffer, sizeof buffer);
                if (got <= 0)
                    break;
                head.append(buffer, got);
            }
            {
                QMutexLocker lock(&m_mutex);
                // Recorded before the reply goes out, so a client that has its reply finds its
                // request in requests().
                m_requests += head;
            }
            ssize_t written = 0;
            while (written < m_reply.size()) {
                // One send may take only part of the reply. MSG_NOSIGNAL turns a client's hang-up
                // into an error instead of a SIGPIPE, which would end the test process.
                const ssize_t sent = ::send(client, m_reply.constData() + written, m_reply.size() - written, MSG_NOSIGNAL);
                if (sent <= 0)
                    break;
                written += sent;
            }
            if (m_reset) {
                // Lingering for zero seconds makes close drop unsent data and send a reset.
                const linger abortive{1, 0};
                ::setsockopt(client, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
            }
            ::close(client);
        }
    }

    const QByteArray m_reply;
    const bool m_reset;
    const int m_fd;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    mutable QMutex m_mutex;
    QByteArray m_requests;
    std::thread m_thread;
};
