#pragma once

#include "services/SessionStore.h"

#include <QString>

// The session in the operating system's keychain (Secret Service on Linux, Credential
// Manager on Windows). Without a keychain service nothing is kept: the user signs in again.
class KeychainSessionStore : public SessionStore
{
public:
    explicit KeychainSessionStore(QString service = QStringLiteral("Quillora"));

    QCoro::Task<std::optional<QByteArray>> load() override;
    QCoro::Task<> save(QByteArray session) override;
    QCoro::Task<> clear() override;

private:
    QString m_service;
};
