#pragma once

#include "backend/LoginThrottle.h"
#include "backend/UserStore.h"

#include <QJsonObject>

namespace httplib {
class Server;
struct Request;
struct Response;
}
struct BackendContext;

// The identity endpoints at the emulator-style paths: password and custom-token sign-in,
// account lookup, token refresh, and the public signing keys. Accounts are never created
// here ("registerAccount" does that), so sign-up answers ADMIN_ONLY_OPERATION.
class IdentityApi
{
public:
    explicit IdentityApi(BackendContext &context);
    void registerRoutes(httplib::Server &server);

private:
    void accountsMethod(const httplib::Request &req, httplib::Response &res);
    void signInWithPassword(const QJsonObject &body, const QString &address, httplib::Response &res);
    void signInWithCustomToken(const QJsonObject &body, httplib::Response &res);
    void lookup(const QJsonObject &body, httplib::Response &res);
    void refresh(const httplib::Request &req, httplib::Response &res);
    // Checks "?key=": the web API key of this project.
    bool checkApiKey(const httplib::Request &req, httplib::Response &res) const;
    QString idTokenFor(const UserStore::User &user, const QString &provider) const;

    BackendContext &m_context;
    LoginThrottle m_throttle;
};
