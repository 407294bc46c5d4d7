#pragma once

#include <QString>

#include <stdexcept>

// A refusal of a backend function, answered in the functions' error envelope with the
// canonical status (e.g. "RESOURCE_EXHAUSTED") and its HTTP code.
class FunctionError : public std::runtime_error
{
public:
    FunctionError(QString status, QString message)
        : std::runtime_error(message.toStdString())
        , m_status(std::move(status))
        , m_message(std::move(message))
    {
    }

    const QString &status() const { return m_status; }
    const QString &message() const { return m_message; }

private:
    QString m_status;
    QString m_message;
};
