#pragma once

#include <QByteArray>

#include <QCoro/QCoroTask>

#include <optional>

// Where the signed-in session (it holds the refresh token, a secret) outlives the process.
// Implementations never throw: a store that cannot keep the session logs why and forgets it.
class SessionStore
{
public:
    virtual ~SessionStore() = default;

    virtual QCoro::Task<std::optional<QByteArray>> load() = 0;
    virtual QCoro::Task<> save(QByteArray session) = 0;
    virtual QCoro::Task<> clear() = 0;
};
