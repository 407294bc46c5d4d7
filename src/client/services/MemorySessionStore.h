#pragma once

#include "services/SessionStore.h"

// Keeps the session for the life of the object only (tests, and hosts without a keychain).
class MemorySessionStore : public SessionStore
{
public:
    // A copy: this QCoro version moves from an lvalue given to co_return.
    QCoro::Task<std::optional<QByteArray>> load() override { co_return std::optional<QByteArray>(m_session); }
    QCoro::Task<> save(QByteArray session) override
    {
        m_session = std::move(session);
        co_return;
    }
    QCoro::Task<> clear() override
    {
        m_session.reset();
        co_return;
    }

    std::optional<QByteArray> stored() const { return m_session; }

private:
    std::optional<QByteArray> m_session;
};
