#pragma once

#include <QString>

#include <stdexcept>

// A failure that carries only a text; callers look into it for markers such as "LIMIT_REACHED".
class PlainError : public std::runtime_error
{
public:
    explicit PlainError(QString message)
        : std::runtime_error(message.toStdString())
        , m_message(std::move(message))
    {
    }

    QString message() const { return m_message; }

private:
    QString m_message;
};
