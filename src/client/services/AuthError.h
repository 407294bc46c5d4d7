#pragma once

#include <QString>

#include <stdexcept>

// A failure of the identity service, with the client code of the hosted SDKs
// ("user-not-found", "wrong-password", "invalid-credential", "network-request-failed", ...).
// The text reads like theirs: "Firebase: Error (auth/<code>)."
class AuthError : public std::runtime_error
{
public:
    AuthError(QString code, QString serverMessage = {})
        : std::runtime_error(QStringLiteral("Firebase: Error (auth/%1).").arg(code).toStdString())
        , m_code(std::move(code))
        , m_serverMessage(std::move(serverMessage))
    {
    }

    QString code() const { return m_code; }
    // The service's own message ("INVALID_PASSWORD", ...); empty for client-side failures.
    QString serverMessage() const { return m_serverMessage; }

private:
    QString m_code;
    QString m_serverMessage;
};
