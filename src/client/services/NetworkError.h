#pragma once

#include <QString>

#include <stdexcept>

// A request that got no HTTP answer at all: no network, refused connection, TLS failure,
// a connection closed mid-answer.
class NetworkError : public std::runtime_error
{
public:
    explicit NetworkError(QString message)
        : std::runtime_error(message.toStdString())
        , m_message(std::move(message))
    {
    }

    QString message() const { return m_message; }

private:
    QString m_message;
};
