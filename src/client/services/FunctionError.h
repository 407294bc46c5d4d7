#pragma once

#include <QString>

#include <stdexcept>

// A backend function call that failed with a code ("resource-exhausted", "internal", ...)
// that callers test, and a message they show.
class FunctionError : public std::runtime_error
{
public:
    FunctionError(QString code, QString message)
        : std::runtime_error(message.toStdString())
        , m_code(std::move(code))
        , m_message(std::move(message))
    {
    }

    QString code() const { return m_code; }
    QString message() const { return m_message; }

private:
    QString m_code;
    QString m_message;
};
