#pragma once

#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// A loopback port held bound and never listened on: connections to it are refused, and no
// other program can take it while it is held (a port freed and handed on could be taken by
// a test running beside this one).
class RefusingPort
{
public:
    RefusingPort()
        : m_fd(::socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), length) == 0
            && ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
            m_port = ntohs(address.sin_port);
    }
    ~RefusingPort() { ::close(m_fd); }
    RefusingPort(const RefusingPort &) = delete;
    RefusingPort &operator=(const RefusingPort &) = delete;

    int port() const { return m_port; }

    // The base URL of a port held for the whole test process.
    static QString processBaseUrl()
    {
        static const RefusingPort held;
        return QStringLiteral("http://127.0.0.1:%1").arg(held.port());
    }

private:
    int m_fd;
    int m_port = 0;
};
